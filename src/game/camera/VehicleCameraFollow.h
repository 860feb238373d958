// The main camera: it rides a camera path of its own beside the player's path, keeps its offsets behind,
// above and to the right of the player's car (approaching new offsets by half the gap each frame) and
// looks at a point between the car and the course ahead.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "game/flow/LevelSeams.h"

namespace game {

class BezierPath;
class VehicleSplineFollow2;

class VehicleCameraFollow : public engine::Component, public FollowCamera {
 public:
  static constexpr float kPositionSmoothTime = 0.5f;  // seconds
  static constexpr float kPovSmoothTime = 0.3f;       // seconds

  engine::WeakRef<VehicleSplineFollow2> player;
  engine::WeakRef<BezierPath> playerPath;
  engine::WeakRef<BezierPath> cameraPath;
  float offsetForwardLookAt = 20;  // metres ahead of the player along the player's path
  float backCamera = 20;           // target offsets, metres: behind along the camera path, up, right
  float upCamera = 5;
  float rightCamera = 0;
  float _backCamera = 0;  // current offsets
  float _upCamera = 0;
  float _rightCamera = 0;
  float init_backCamera = 0;  // authored offsets, recorded at start
  float init_upCamera = 0;
  float init_camera = 0;
  float playerDist = 0;
  engine::Vector3 lookAtPoint{0, 0, 0};
  engine::Vector3 pointOnPatch{0, 0, 0};
  float yVelocity = 0;
  float maxPOV = 80;          // degrees
  float minPOV = 60;          // degrees
  float timeToChangePov = 5;  // seconds
  engine::Vector3 dampVector{0, 0, 0};
  bool drawGizmos = false;

  static void Reflect(engine::TypeBuilder<VehicleCameraFollow>& t);
  // The first follow camera created that still exists.
  static VehicleCameraFollow* Instance() { return instance_.Get(); }

  void SetOffset(float back, float up, float right) override;
  void Reset() override;
  void ForceUpdatePos() override;
  void SetPaths(BezierPath* camera, BezierPath* playerCourse, VehicleSplineFollow2* follower) override;
  void SetPlayer(VehicleSplineFollow2* follower);
  void SetCameraPath(BezierPath* path);
  void SetPlayerPath(BezierPath* path);
  // Eases the main camera's field of view to minPOV, or to maxPOV when it is at minPOV already.
  engine::RoutineHandle ChangePov();

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  // Steps 5 to 7 of the frame: where the camera should be for the current distance and offsets.
  engine::Vector3 Goal(const BezierPath& camPath, const engine::Vector3& playerPosition) const;
  engine::Task<void> ChangePovRoutine();

  static inline engine::WeakRef<VehicleCameraFollow> instance_;
};

}  // namespace game
