// A cinematic camera for any car: it rides a camera path behind its target with smoothed offsets and
// takes over from the main camera a second after it is enabled. Debug keys pause, rewind and lift it.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace game {

class Area;
class BezierPath;

class CameraFollowPath : public engine::Component {
 public:
  static constexpr float kTakeOverDelay = 1;          // real seconds after it is enabled
  static constexpr float kPositionSmoothTime = 0.5f;  // seconds
  static constexpr float kRewindDistance = -50;       // metres along the player's path

  engine::WeakRef<Area> trap;  // the area whose bots it follows; empty: the scene's bots
  engine::WeakRef<engine::Transform> target;
  engine::WeakRef<BezierPath> cameraPath;
  bool findPlayer = false;
  bool findRedBot = false;
  bool findGreenBot = false;
  float offsetChangeSpeed = 0.5f;  // smoothing time of the offsets, seconds
  float offsetBack = 20;           // target offsets, metres
  float offsetUp = 5;
  float offsetRight = 0;
  float _backCamera = 0;
  float init_backCamera = 0;
  float _upCamera = 0;
  float init_upCamera = 0;
  float _rightCamera = 0;
  float init_camera = 0;
  float playerDist = 0;  // level data: the distance the path direction is taken at
  engine::Vector3 lookAtPoint{0, 0, 0};
  engine::Vector3 pointOnPatch{0, 0, 0};
  float yVelocity = 0;  // shared by the three offsets
  engine::Vector3 dampVector{0, 0, 0};

  static void Reflect(engine::TypeBuilder<CameraFollowPath>& t);

  void SetTargetToRedCar();
  void SetTargetToGreenCar();

  void OnEnable() override;
  void LateUpdate() override;

 private:
  engine::Task<void> TakeOver();
  void HandleDebugKeys();
  void TakeOverFromMainCamera();
};

}  // namespace game
