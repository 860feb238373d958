// A marker volume for the level's authors: a camera offset drawn at its position in the editor.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace game {

// Entering it does nothing.
class TriggerCamera : public engine::Component {
 public:
  static constexpr const char* player = "Player";

  engine::Vector3 newCameraOffset{0, 0, 0};
  float duration = 2;

  static void Reflect(engine::TypeBuilder<TriggerCamera>& t);
};

}  // namespace game
