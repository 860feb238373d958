// A push pad: the player's car entering its volume gets an instantaneous push away from `goal`, larger the
// farther the car is from it, plus a lift along the car's up axis.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace REDudazuzOridare {

class AddForce : public engine::Component {
 public:
  static constexpr const char* player = "Player";

  engine::WeakRef<engine::Transform> goal;
  float force = 0;  // not read
  float forceUp = 0;

  static void Reflect(engine::TypeBuilder<AddForce>& t);

  void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace REDudazuzOridare
