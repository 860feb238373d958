// Maths of the engine's frame: +x right, +y up, +z forward, drawn left-handed.
// Euler angles are degrees applied z, then x, then y (rotation = Ry * Rx * Rz).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <limits>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;  // glm's constructor order is (w, x, y, z)
using Matrix4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

namespace math {
inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
inline constexpr float kEpsilon = 1e-5f;
}  // namespace math

inline const Vector3 kVectorZero{0, 0, 0};
inline const Vector3 kVectorOne{1, 1, 1};
inline const Vector3 kVectorUp{0, 1, 0};
inline const Vector3 kVectorDown{0, -1, 0};
inline const Vector3 kVectorRight{1, 0, 0};
inline const Vector3 kVectorLeft{-1, 0, 0};
inline const Vector3 kVectorForward{0, 0, 1};
inline const Vector3 kVectorBack{0, 0, -1};
inline const Quaternion kQuaternionIdentity{1, 0, 0, 0};

// Scalars.
float Clamp(float v, float lo, float hi);
float Clamp01(float v);
float Lerp(float a, float b, float t);           // t clamped to 0..1
float LerpUnclamped(float a, float b, float t);
float InverseLerp(float a, float b, float v);    // clamped to 0..1; 0 when a == b
float MoveTowards(float current, float target, float maxDelta);
float Sign(float v);                              // 1 for v >= 0, else -1
float Repeat(float t, float length);              // t wrapped into [0, length)
float DeltaAngle(float current, float target);    // shortest difference of two angles in degrees
// Critically damped spring towards target; velocity is carried between calls. dt is the frame's scaled time.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float dt);

// Vectors.
float Dot(const Vector3& a, const Vector3& b);
Vector3 Cross(const Vector3& a, const Vector3& b);
float Magnitude(const Vector3& v);
float SqrMagnitude(const Vector3& v);
Vector3 Normalized(const Vector3& v);              // zero vector for (near) zero input
float Distance(const Vector3& a, const Vector3& b);
Vector3 Lerp(const Vector3& a, const Vector3& b, float t);  // t clamped
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta);
Vector3 ClampMagnitude(const Vector3& v, float maxLength);
Vector3 Project(const Vector3& v, const Vector3& onNormal);
Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal);
float Angle(const Vector3& from, const Vector3& to);                              // degrees, 0..180
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);    // sign of dot(axis, cross(from, to))
Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                   float maxSpeed, float dt);
Vector3 Scale(const Vector3& a, const Vector3& b);

// Rotations.
Quaternion Euler(const Vector3& degrees);           // Ry * Rx * Rz
Quaternion Euler(float x, float y, float z);
Vector3 EulerAngles(const Quaternion& q);           // degrees, each in [0, 360)
Quaternion AngleAxis(float degrees, const Vector3& axis);
Quaternion LookRotation(const Vector3& forward, const Vector3& up = kVectorUp);  // identity for zero forward
Quaternion FromToRotation(const Vector3& from, const Vector3& to);
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);  // t clamped
Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);   // normalised, t clamped
Quaternion Inverse(const Quaternion& q);
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
float Angle(const Quaternion& a, const Quaternion& b);  // degrees
Vector3 Rotate(const Quaternion& q, const Vector3& v);

}  // namespace engine
