// Rolls the car's body model away from its sideways motion, up to 10 degrees, more the faster the car goes.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace REDudazuzOridare {

class Vehicle;

class VelocityRotation : public engine::Component {
 public:
  static constexpr float kFullRollSpeed = 50;  // m/s at which the roll reaches its full share
  static constexpr float kMaxRoll = 10;        // degrees

  engine::WeakRef<Vehicle> car;
  float minVelocity = 4;  // m/s below which the model sits level
  engine::Vector3 tempVector{0, 0, 0};
  float speedDamp = 0;
  float roll = 0;

  static void Reflect(engine::TypeBuilder<VelocityRotation>& t);

  void Awake() override;
  void FixedUpdate() override;
};

}  // namespace REDudazuzOridare
