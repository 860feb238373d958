// A chase camera: it swings towards a pose held in the target's own axes and turns to face the target.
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

class CameraFollow : public engine::Component {
 public:
  engine::WeakRef<engine::Camera> camera;
  engine::WeakRef<engine::Transform> target;
  float MoveSpeed = 1.5f;  // interpolation per second
  float RotSpeed = 1.5f;   // interpolation per second
  float forward = 0;       // metres along the target's axes
  float up = 0;
  float right = 0;
  engine::Quaternion qTo{1, 0, 0, 0};

  static void Reflect(engine::TypeBuilder<CameraFollow>& t);

  void SetTargetToPlayer();
  void SetTargetToRedCar();
  void SetTargetToGreenCar();

  void LateUpdate() override;
};

}  // namespace game
