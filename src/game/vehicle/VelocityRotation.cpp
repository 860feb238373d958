/*
 * Sets the model's local roll on each physics step from the car's local velocity, or levels it
 * when the car is slow. The car is looked up among the parents when none is assigned, and without
 * one the rotation is left alone.
 */
#include "game/vehicle/VelocityRotation.h"

#include "engine/core/GameObject.h"
#include "game/vehicle/Vehicle.h"

namespace REDudazuzOridare {

void VelocityRotation::Reflect(engine::TypeBuilder<VelocityRotation>& t) {
  t.Base<engine::Component>();
  t.Field("car", &VelocityRotation::car);
  t.Field("minVelocity", &VelocityRotation::minVelocity);
  t.Field("speedDamp", &VelocityRotation::speedDamp);
  t.Field("roll", &VelocityRotation::roll);
}

void VelocityRotation::Awake() {
  if (!car) car = gameObject().GetComponentInParent<Vehicle>();
}

void VelocityRotation::FixedUpdate() {
  Vehicle* v = car.Get();
  if (!v) return;
  const float speed = engine::Magnitude(v->localVelocity);
  if (speed > 0 && speed > minVelocity) {
    speedDamp = engine::Clamp01(speed / kFullRollSpeed);
    // Sideways 3 m/s at speed 25 gives -6 degrees, scaled by 0.5 to -3; sideways 8 gives -16,
    // clamped to -10 before the scaling.
    tempVector.z = engine::Clamp(v->localVelocity.x * -2.0f, -kMaxRoll, kMaxRoll);
    transform().SetLocalEulerAngles(engine::Vector3(0, 0, tempVector.z) * speedDamp);
  } else {
    transform().SetLocalEulerAngles(engine::kVectorZero);
  }
}

}  // namespace REDudazuzOridare
