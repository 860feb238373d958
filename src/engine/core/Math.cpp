// Maths of the engine's frame. The formulas are the standard algebraic ones; the frame is drawn
// left-handed, which only matters to the renderer.
#include "engine/core/Math.h"

#define GLM_ENABLE_EXPERIMENTAL  // glm::rotation lives in the extensions
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Below this squared length a direction is treated as absent.
constexpr float kTinySqr = 1e-15f;

float WrapDegrees(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  // fmod of a tiny negative number plus 360 rounds to 360 exactly.
  return r >= 360.0f ? 0.0f : r;
}
}  // namespace

// ---- Scalars ----------------------------------------------------------------------------------------

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

float InverseLerp(float a, float b, float v) {
  if (a == b) return 0.0f;
  return Clamp01((v - a) / (b - a));
}

float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

float Repeat(float t, float length) {
  if (length == 0.0f) return 0.0f;
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float originalTarget = target;
  const float maxChange = maxSpeed * smoothTime;
  const float change = Clamp(current - target, -maxChange, maxChange);
  target = current - change;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float result = target + (change + temp) * e;
  // Never pass the target: a large step would otherwise oscillate around it.
  if ((originalTarget - current > 0.0f) == (result > originalTarget)) {
    result = originalTarget;
    velocity = 0.0f;
  }
  return result;
}

// ---- Vectors ----------------------------------------------------------------------------------------

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float SqrMagnitude(const Vector3& v) { return Dot(v, v); }
float Magnitude(const Vector3& v) { return std::sqrt(SqrMagnitude(v)); }

Vector3 Normalized(const Vector3& v) {
  const float m = Magnitude(v);
  return m > math::kEpsilon ? v / m : kVectorZero;
}

float Distance(const Vector3& a, const Vector3& b) { return Magnitude(a - b); }

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * Clamp01(t); }

Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
  const Vector3 d = target - current;
  const float dist = Magnitude(d);
  if (dist <= maxDelta || dist == 0.0f) return target;
  return current + d / dist * maxDelta;
}

Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
  const float sqr = SqrMagnitude(v);
  if (sqr <= maxLength * maxLength) return v;
  return v / std::sqrt(sqr) * maxLength;
}

Vector3 Project(const Vector3& v, const Vector3& onNormal) {
  const float sqr = SqrMagnitude(onNormal);
  if (sqr < kTinySqr) return kVectorZero;
  return onNormal * (Dot(v, onNormal) / sqr);
}

Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) { return v - Project(v, planeNormal); }

float Angle(const Vector3& from, const Vector3& to) {
  const float denom = std::sqrt(SqrMagnitude(from) * SqrMagnitude(to));
  if (denom < kTinySqr) return 0.0f;
  return std::acos(Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * math::kRad2Deg;
}

float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
  return Angle(from, to) * Sign(Dot(axis, Cross(from, to)));
}

Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                   float maxSpeed, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const Vector3 originalTarget = target;
  // The speed limit bounds the length of the change, not each axis on its own.
  const Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
  const Vector3 t = current - change;
  const Vector3 temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  Vector3 result = t + (change + temp) * e;
  if (Dot(originalTarget - current, result - originalTarget) > 0.0f) {
    result = originalTarget;
    velocity = kVectorZero;
  }
  return result;
}

Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// ---- Rotations --------------------------------------------------------------------------------------

Quaternion AngleAxis(float degrees, const Vector3& axis) {
  const Vector3 n = Normalized(axis);
  if (n == kVectorZero) return kQuaternionIdentity;
  const float half = degrees * math::kDeg2Rad * 0.5f;
  const float s = std::sin(half);
  return Quaternion(std::cos(half), n.x * s, n.y * s, n.z * s);
}

Quaternion Euler(float x, float y, float z) {
  return AngleAxis(y, kVectorUp) * AngleAxis(x, kVectorRight) * AngleAxis(z, kVectorForward);
}

Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }

Vector3 EulerAngles(const Quaternion& q) {
  // R = Ry Rx Rz gives R(1,2) = -sin x, R(1,0) = cos x sin z, R(1,1) = cos x cos z,
  // R(0,2) = sin y cos x, R(2,2) = cos y cos x. glm matrices are column-major: m[col][row].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  auto R = [&m](int row, int col) { return m[col][row]; };
  const float sx = Clamp(-R(1, 2), -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::fabs(sx) < 0.99999f) {
    y = std::atan2(R(0, 2), R(2, 2));
    z = std::atan2(R(1, 0), R(1, 1));
  } else {
    // Looking straight up or down: y and z turn about the same axis; put it all in y.
    z = 0.0f;
    y = sx > 0 ? std::atan2(R(0, 1), R(0, 0)) : std::atan2(-R(0, 1), R(0, 0));
  }
  return {WrapDegrees(x * math::kRad2Deg), WrapDegrees(y * math::kRad2Deg), WrapDegrees(z * math::kRad2Deg)};
}

Quaternion FromToRotation(const Vector3& from, const Vector3& to) {
  const Vector3 a = Normalized(from), b = Normalized(to);
  if (a == kVectorZero || b == kVectorZero) return kQuaternionIdentity;
  return glm::rotation(a, b);  // picks a perpendicular axis for opposite directions
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
  const Vector3 z = Normalized(forward);
  if (z == kVectorZero) return kQuaternionIdentity;
  Vector3 x = Cross(up, z);
  if (SqrMagnitude(x) < 1e-12f) {
    // Up is parallel to forward (or absent): the shortest turn from +z keeps the result defined.
    return FromToRotation(kVectorForward, z);
  }
  x = Normalized(x);
  const Vector3 y = Cross(z, x);
  return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
  return glm::slerp(a, b, Clamp01(t));  // glm's slerp takes the shorter way round
}

Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
  t = Clamp01(t);
  const Quaternion target = glm::dot(a, b) < 0.0f ? -b : b;
  return glm::normalize(a * (1.0f - t) + target * t);
}

Quaternion Inverse(const Quaternion& q) { return glm::inverse(q); }

float Angle(const Quaternion& a, const Quaternion& b) {
  const float d = std::min(std::fabs(glm::dot(a, b)), 1.0f);
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * math::kRad2Deg;
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
  const float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  return glm::slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

Vector3 Rotate(const Quaternion& q, const Vector3& v) { return q * v; }

}  // namespace engine
