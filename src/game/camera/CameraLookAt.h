// A fixed camera that turns to look at its target.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace engine {
class Camera;
}

namespace game {

class CameraLookAt : public engine::Component {
 public:
  engine::WeakRef<engine::Camera> camera;
  engine::WeakRef<engine::Transform> target;
  float rotSpeed = 1.5f;  // share of the turn per frame (clamped to 0..1, so 1.5 turns at once)
  engine::Quaternion lookAt{1, 0, 0, 0};

  static void Reflect(engine::TypeBuilder<CameraLookAt>& t);

  void SetTargetToPlayer();
  void LateUpdate() override;
};

}  // namespace game
