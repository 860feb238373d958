// A trigger volume that gives the follow camera new target offsets while the player crosses it.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"

namespace game {

class TriggerCameraOffset : public engine::Component {
 public:
  static constexpr const char* player = "Player";

  float backCamera = 20;  // metres
  float upCamera = 5;
  float rightCamera = 0;

  static void Reflect(engine::TypeBuilder<TriggerCameraOffset>& t);
  void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace game
