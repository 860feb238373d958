/*
 * Keeps the level's main follow camera on cameraPath behind the player and aims it between the car
 * and a point further along the player's own path. Callers set target offsets and paths;
 * LateUpdate eases the underscored copies towards those targets, and Goal reads only the copies.
 * Start finds the player, seeds the copies and jumps to the goal, after which movement is damped.
 * ChangePov runs beside this as a coroutine on the field of view.
 */
#include "game/camera/VehicleCameraFollow.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraTargets.h"
#include "game/course/BezierPath.h"
#include "game/course/VehicleSplineFollow2.h"
#include "game/flow/LevelManager.h"
#include "game/vehicle/Vehicle.h"

#include <cmath>

namespace game {

void VehicleCameraFollow::Reflect(engine::TypeBuilder<VehicleCameraFollow>& t) {
  t.Base<engine::Component>();
  t.Field("player", &VehicleCameraFollow::player);
  t.Field("playerPath", &VehicleCameraFollow::playerPath);
  t.Field("cameraPath", &VehicleCameraFollow::cameraPath);
  t.Field("offsetForwardLookAt", &VehicleCameraFollow::offsetForwardLookAt);
  t.Field("backCamera", &VehicleCameraFollow::backCamera);
  t.Field("upCamera", &VehicleCameraFollow::upCamera);
  t.Field("rightCamera", &VehicleCameraFollow::rightCamera);
  t.Field("_backCamera", &VehicleCameraFollow::_backCamera);
  t.Field("_upCamera", &VehicleCameraFollow::_upCamera);
  t.Field("_rightCamera", &VehicleCameraFollow::_rightCamera);
  t.Field("init_backCamera", &VehicleCameraFollow::init_backCamera);
  t.Field("init_upCamera", &VehicleCameraFollow::init_upCamera);
  t.Field("init_camera", &VehicleCameraFollow::init_camera);
  t.Field("playerDist", &VehicleCameraFollow::playerDist);
  t.Field("lookAtPoint", &VehicleCameraFollow::lookAtPoint);
  t.Field("pointOnPatch", &VehicleCameraFollow::pointOnPatch);
  t.Field("yVelocity", &VehicleCameraFollow::yVelocity);
  t.Field("maxPOV", &VehicleCameraFollow::maxPOV);
  t.Field("minPOV", &VehicleCameraFollow::minPOV);
  t.Field("timeToChangePov", &VehicleCameraFollow::timeToChangePov);
  t.Field("dampVector", &VehicleCameraFollow::dampVector);
  t.Field("drawGizmos", &VehicleCameraFollow::drawGizmos);
}

void VehicleCameraFollow::Awake() {
  // The first live camera keeps the role; a later one registers neither as the instance nor in the
  // seam.
  if (instance_.Get()) return;
  instance_ = this;
  SceneSeam<FollowCamera>::Set(this);
}

void VehicleCameraFollow::OnDestroy() {
  // Only the registered camera clears the instance, so destroying a duplicate leaves the real one
  // in place.
  if (instance_.Get() == this) instance_.Reset();
  SceneSeam<FollowCamera>::ClearIf(this);
}

void VehicleCameraFollow::Start() {
  if (LevelManager* level = LevelManager::Instance()) {
    VehicleSplineFollow2* follower = level->playerSplineFollow.Get();
    // The level's own spline follower comes first, then the one on the player's car. If neither
    // exists, a player set beforehand is kept.
    if (!follower)
      if (REDudazuzOridare::Vehicle* car = level->playerVehicle.Get()) follower = car->spline.Get();
    if (follower) player = follower;
  }
  // Starting the eased copies at their targets avoids a slide at level start, and the init values
  // are what Reset returns to.
  init_backCamera = _backCamera = backCamera;
  init_upCamera = _upCamera = upCamera;
  init_camera = _rightCamera = rightCamera;
  ForceUpdatePos();
}

// Only the targets change here; the visible offsets catch up over the following frames in
// LateUpdate.
void VehicleCameraFollow::SetOffset(float back, float up, float right) {
  backCamera = back;
  upCamera = up;
  rightCamera = right;
}

void VehicleCameraFollow::Reset() { SetOffset(init_backCamera, init_upCamera, init_camera); }

void VehicleCameraFollow::SetPaths(BezierPath* camera, BezierPath* playerCourse,
                                   VehicleSplineFollow2* follower) {
  cameraPath = camera;
  playerPath = playerCourse;
  player = follower;
}

void VehicleCameraFollow::SetPlayer(VehicleSplineFollow2* follower) { player = follower; }
void VehicleCameraFollow::SetCameraPath(BezierPath* path) { cameraPath = path; }
void VehicleCameraFollow::SetPlayerPath(BezierPath* path) { playerPath = path; }

engine::Vector3 VehicleCameraFollow::Goal(const BezierPath& camPath,
                                          const engine::Vector3& playerPosition) const {
  // The direction is read from the camera path, but at playerDist, which LateUpdate measures along
  // the player's path.
  const engine::Vector3 d = camPath.GetDirectionAtDistance(playerDist);
  const float a = camPath.GetClosestDistanceAlongPath(playerPosition);
  const engine::Vector3 p = camPath.GetPointAtDistance(a - _backCamera);  // wraps round the loop
  // With up along y and d along z the cross product points to -x, so subtracting it moves a
  // positive _rightCamera towards +x.
  return p + engine::kVectorUp * _upCamera - engine::Cross(d, engine::kVectorUp) * _rightCamera;
}

// Jumps straight to the goal without damping, using the current eased offsets and the playerDist
// last stored.
void VehicleCameraFollow::ForceUpdatePos() {
  VehicleSplineFollow2* follower = player.Get();
  BezierPath* camPath = cameraPath.Get();
  if (!follower || !camPath) return;
  transform().SetPosition(Goal(*camPath, follower->transform().position()));
}

void VehicleCameraFollow::LateUpdate() {
  VehicleSplineFollow2* follower = player.Get();
  BezierPath* camPath = cameraPath.Get();
  if (!follower || !camPath) return;
  // Each frame closes half the remaining gap, whatever the frame time: from 20 to 10 it goes 15,
  // 12.5, 11.25.
  if (_upCamera != upCamera) _upCamera = engine::Lerp(_upCamera, upCamera, 0.5f);
  if (_backCamera != backCamera) _backCamera = engine::Lerp(_backCamera, backCamera, 0.5f);
  if (_rightCamera != rightCamera) _rightCamera = engine::Lerp(_rightCamera, rightCamera, 0.5f);

  const engine::Vector3 playerPosition = follower->transform().position();
  if (BezierPath* course = playerPath.Get()) {
    playerDist = course->GetClosestDistanceAlongPath(playerPosition);
    pointOnPatch = course->GetPointAtDistance(playerDist + offsetForwardLookAt);
  } else {
    // Without a player path the camera looks at the car itself, and playerDist keeps its last
    // value.
    pointOnPatch = playerPosition;
  }
  // The midpoint keeps the car in view while leaning towards the road ahead: with
  // offsetForwardLookAt at 10 on a straight path, it lies 5 past the car.
  lookAtPoint = (playerPosition + pointOnPatch) * 0.5f;

  // This must follow the playerDist update above, because Goal takes its sideways direction from
  // it.
  const engine::Vector3 goal = Goal(*camPath, playerPosition);
  transform().SetPosition(engine::SmoothDamp(transform().position(), goal, dampVector, kPositionSmoothTime,
                                             engine::math::kInfinity, engine::Time::deltaTime()));
  transform().LookAt(lookAtPoint, engine::kVectorUp);
}

engine::RoutineHandle VehicleCameraFollow::ChangePov() { return StartRoutine(ChangePovRoutine()); }

engine::Task<void> VehicleCameraFollow::ChangePovRoutine() {
  engine::Camera* cam = cameras::MainCamera();
  if (!cam) co_return;
  // The camera can be destroyed while the routine is suspended, so it is held weakly and looked up
  // again each frame.
  const engine::WeakRef<engine::Camera> camera = cam;
  // Toggles between the two values. Truncation lets a view that has eased down to 60.3 still count
  // as a minPOV of 60, which works only if minPOV is a whole number.
  const float newPov = minPOV == std::trunc(cam->fieldOfView) ? maxPOV : minPOV;
  // The loop ends when the time is up, not on arrival, so a short timeToChangePov can leave the
  // view short of newPov. It counts scaled time and therefore stretches in slow motion.
  for (float remaining = timeToChangePov; remaining > 0; remaining -= engine::Time::deltaTime()) {
    engine::Camera* c = camera.Get();
    if (!c) co_return;
    c->fieldOfView = engine::SmoothDamp(c->fieldOfView, newPov, yVelocity, kPovSmoothTime,
                                        engine::math::kInfinity, engine::Time::deltaTime());
    co_await engine::NextFrame{};
  }
}

}  // namespace game
