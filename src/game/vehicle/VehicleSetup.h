// Tyre curves shared by cars: forward force against slip ratio, side force against slip angle.
#pragma once

#include "engine/core/AnimationCurve.h"
#include "engine/core/Assets.h"
#include "engine/core/Reflection.h"

namespace REDudazuzOridare {

class VehicleSetup : public engine::DataAsset {
 public:
  engine::AnimationCurve longitudinalFrictionCurve;  // share of the peak force at a slip ratio x 100 (>= 0)
  engine::AnimationCurve lateralFrictionCurve;  // share of the peak force at a slip angle in degrees (>= 0)
  float peakWheelForce = 2000;                  // newtons

  static void Reflect(engine::TypeBuilder<VehicleSetup>& t);

  // sign(slip) x curve(|slip|) x peak, sign(0) = +1; 0 for a slip that is not a finite number.
  float GetLongitudinalForce(float slip) const;
  // F x sign(slip) x curve(|slip|) with F = max(peak, stepLength x peak x speed x 0.5); 0 for a bad slip.
  float GetLateralForce(float slip, float speed) const;
};

}  // namespace REDudazuzOridare
