// A rigid body: the object (and the colliders at and below it, up to the next body) moved by the physics
// step. Units: kilograms, metres, seconds; forces in newtons, torques in newton metres.
#pragma once

#include <cstdint>
#include <utility>
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// The heaviest body a level may give (kg): what the solver handles in single precision. Masses are above 0;
// fields that become a body's mass later take the same range, {.min = 0, .max = this, .aboveMin = true}.
inline constexpr double kMaxBodyMass = 1e6;

namespace physics_detail {
class World;
}
template <class E>
struct EnumTraits;  // engine/core/Reflection.h

enum class ForceMode : std::int32_t {
  Force,           // accumulated for this step: velocity += f / mass * step
  Acceleration,    // accumulated for this step, ignoring mass: velocity += f * step
  Impulse,         // at once: velocity += f / mass
  VelocityChange,  // at once, ignoring mass: velocity += f
};

// Only the drawn pose is affected; the simulated pose is the same in every mode.
enum class RigidbodyInterpolation : std::int32_t { None, Interpolate, Extrapolate };

// Freeze flags, in world axes. Combine with |.
enum class RigidbodyConstraints : std::int32_t {
  None = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126,
};
inline RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}

template <>
struct EnumTraits<ForceMode> {
  static constexpr std::pair<ForceMode, const char*> entries[] = {
      {ForceMode::Force, "Force"},
      {ForceMode::Acceleration, "Acceleration"},
      {ForceMode::Impulse, "Impulse"},
      {ForceMode::VelocityChange, "VelocityChange"}};
};
template <>
struct EnumTraits<RigidbodyInterpolation> {
  static constexpr std::pair<RigidbodyInterpolation, const char*> entries[] = {
      {RigidbodyInterpolation::None, "None"},
      {RigidbodyInterpolation::Interpolate, "Interpolate"},
      {RigidbodyInterpolation::Extrapolate, "Extrapolate"}};
};
template <>
struct EnumTraits<RigidbodyConstraints> {
  // Other combinations are written as numbers.
  static constexpr std::pair<RigidbodyConstraints, const char*> entries[] = {
      {RigidbodyConstraints::None, "None"},
      {RigidbodyConstraints::FreezePositionX, "FreezePositionX"},
      {RigidbodyConstraints::FreezePositionY, "FreezePositionY"},
      {RigidbodyConstraints::FreezePositionZ, "FreezePositionZ"},
      {RigidbodyConstraints::FreezeRotationX, "FreezeRotationX"},
      {RigidbodyConstraints::FreezeRotationY, "FreezeRotationY"},
      {RigidbodyConstraints::FreezeRotationZ, "FreezeRotationZ"},
      {RigidbodyConstraints::FreezePosition, "FreezePosition"},
      {RigidbodyConstraints::FreezeRotation, "FreezeRotation"},
      {RigidbodyConstraints::FreezeAll, "FreezeAll"}};
};

class Rigidbody final : public Component {
 public:
  // `rollingFriction` left at automatic (any negative value): bodies made only of spheres (a ball, a rock,
  // a loose wheel) get this arm, so they roll to rest in seconds on sand and tarmac; others roll freely.
  static constexpr float kAutomaticRollingFriction = -1.0f;
  static constexpr float kRoundRollingFriction = 0.1f;  // m

  ~Rigidbody() override;
  // "mass", "drag", "angularDrag", "useGravity", "isKinematic", "interpolation", "constraints"
  static void Reflect(TypeBuilder<Rigidbody>& t);

  float mass() const { return mass_; }  // kg, > 0
  void SetMass(float kg);               // values <= 0 are refused with an error
  float drag() const { return drag_; }  // each step velocity *= 1 / (1 + step * drag)
  void SetDrag(float drag);
  float angularDrag() const { return angularDrag_; }  // the same rule for the angular velocity
  void SetAngularDrag(float drag);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool value);
  // A kinematic body is moved only by setting its pose, has zero velocity and pushes dynamic bodies;
  // it still touches and triggers. Made dynamic again, it starts at rest.
  bool isKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool value);
  RigidbodyInterpolation interpolation() const { return interpolation_; }
  void SetInterpolation(RigidbodyInterpolation mode) { interpolation_ = mode; }
  RigidbodyConstraints constraints() const { return constraints_; }
  void SetConstraints(RigidbodyConstraints c);
  // Rolling resistance (m): a contact resists the body rolling (and spinning) over it with a torque of up
  // to this arm times the contact's normal force; 0 rolls freely, negative is automatic (see above).
  // Values above 10 are refused.
  float rollingFriction() const { return rollingFriction_; }
  void SetRollingFriction(float metres);

  // Centre of mass in the object's local space. Computed from the colliders (uniform density) until set.
  Vector3 centerOfMass() const;
  void SetCenterOfMass(const Vector3& local);
  void ResetCenterOfMass();  // back to the computed one
  Vector3 worldCenterOfMass() const;
  Vector3 inertiaTensor() const;  // principal moments, kg m^2

  Vector3 velocity() const;  // m/s, world
  void SetVelocity(const Vector3& v);
  Vector3 angularVelocity() const;  // rad/s, world
  void SetAngularVelocity(const Vector3& w);
  // v + w x (p - worldCenterOfMass), world space.
  Vector3 GetPointVelocity(const Vector3& worldPoint) const;
  Vector3 GetRelativePointVelocity(const Vector3& localPoint) const;

  // The body's pose (the object's world pose). Setting it teleports the body and the object at once.
  Vector3 position() const;
  void SetPosition(const Vector3& p);
  Quaternion rotation() const;
  void SetRotation(const Quaternion& q);
  // Moves the body to the pose at the next physics step (kinematic bodies are meant to be moved this way).
  void MovePosition(const Vector3& p);
  void MoveRotation(const Quaternion& q);

  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vector3& localForce, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vector3& localTorque, ForceMode mode = ForceMode::Force);
  // The force at a world point: adds the torque (point - centre of mass) x force too.
  void AddForceAtPosition(const Vector3& force, const Vector3& worldPoint, ForceMode mode = ForceMode::Force);
  // d = distance from `centre` to the closest point of the body's colliders (its centre of mass when it
  // has none). Nothing when d > radius; else a force of force * (1 - d / radius) along (point - centre),
  // applied at that point. With upwardsModifier u the direction is taken from centre - (0, u, 0) instead,
  // which lifts what the explosion throws; distance and falloff still use the true centre.
  void AddExplosionForce(float force, const Vector3& centre, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Force);

  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class physics_detail::World;
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
  RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
  float rollingFriction_ = kAutomaticRollingFriction;
  bool customCenterOfMass_ = false;
  Vector3 centerOfMass_{0, 0, 0};
  // Held while the body is not in a world (no physics system, or disabled), and for reading back.
  Vector3 velocity_{0, 0, 0};
  Vector3 angularVelocity_{0, 0, 0};
  int slot_ = -1;
};

}  // namespace engine
