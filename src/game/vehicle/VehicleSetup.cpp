/*
 * Turns tyre slip into force by reading a curve at the slip's size and putting the sign back
 * afterwards, so one curve for slip >= 0 serves both directions.
 */
#include "game/vehicle/VehicleSetup.h"

#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>

namespace REDudazuzOridare {

void VehicleSetup::Reflect(engine::TypeBuilder<VehicleSetup>& t) {
  t.Field("longitudinalFrictionCurve", &VehicleSetup::longitudinalFrictionCurve);
  t.Field("lateralFrictionCurve", &VehicleSetup::lateralFrictionCurve);
  t.Field("peakWheelForce", &VehicleSetup::peakWheelForce);
}

namespace {
float SignOf(float v) { return v >= 0 ? 1.0f : -1.0f; }
}  // namespace

float VehicleSetup::GetLongitudinalForce(float slip) const {
  if (!std::isfinite(slip)) return 0;
  return SignOf(slip) * longitudinalFrictionCurve.Evaluate(std::fabs(slip)) * peakWheelForce;
}

float VehicleSetup::GetLateralForce(float slip, float speed) const {
  if (!std::isfinite(slip)) return 0;
  // The second term wins only once stepLength x speed x 0.5 exceeds 1. With a peak of 2000 and a
  // 0.02 s step, speed 50 gives 1000, so 2000 is used; speed 150 gives 3000.
  const float force =
      std::max(peakWheelForce, engine::Time::fixedDeltaTime() * peakWheelForce * speed * 0.5f);
  return force * SignOf(slip) * lateralFrictionCurve.Evaluate(std::fabs(slip));
}

}  // namespace REDudazuzOridare
