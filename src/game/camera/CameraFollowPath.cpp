/*
 * Moves a camera along a path beside a followed car, keeping a set distance behind, above and to
 * the side of it. Enabling the component starts TakeOver, which after a delay switches off the
 * main camera and chooses the target. From then on LateUpdate eases the offsets, finds the car's
 * place on the path and damps the camera towards its goal. Without both a target and a path it
 * does nothing, debug keys included.
 */
#include "game/camera/CameraFollowPath.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraTargets.h"
#include "game/course/Area.h"
#include "game/course/BezierPath.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelManager.h"
#include "game/flow/LevelSeams.h"

namespace game {

void CameraFollowPath::Reflect(engine::TypeBuilder<CameraFollowPath>& t) {
  t.Base<engine::Component>();
  t.Field("trap", &CameraFollowPath::trap);
  t.Field("target", &CameraFollowPath::target);
  t.Field("cameraPath", &CameraFollowPath::cameraPath);
  t.Field("findPlayer", &CameraFollowPath::findPlayer);
  t.Field("findRedBot", &CameraFollowPath::findRedBot);
  t.Field("findGreenBot", &CameraFollowPath::findGreenBot);
  t.Field("offsetChangeSpeed", &CameraFollowPath::offsetChangeSpeed);
  t.Field("offsetBack", &CameraFollowPath::offsetBack);
  t.Field("offsetUp", &CameraFollowPath::offsetUp);
  t.Field("offsetRight", &CameraFollowPath::offsetRight);
  t.Field("_backCamera", &CameraFollowPath::_backCamera);
  t.Field("init_backCamera", &CameraFollowPath::init_backCamera);
  t.Field("_upCamera", &CameraFollowPath::_upCamera);
  t.Field("init_upCamera", &CameraFollowPath::init_upCamera);
  t.Field("_rightCamera", &CameraFollowPath::_rightCamera);
  t.Field("init_camera", &CameraFollowPath::init_camera);
  t.Field("playerDist", &CameraFollowPath::playerDist);
  t.Field("lookAtPoint", &CameraFollowPath::lookAtPoint);
  t.Field("pointOnPatch", &CameraFollowPath::pointOnPatch);
  t.Field("yVelocity", &CameraFollowPath::yVelocity);
  t.Field("dampVector", &CameraFollowPath::dampVector);
}

void CameraFollowPath::OnEnable() { StartRoutine(TakeOver()); }

void CameraFollowPath::TakeOverFromMainCamera() {
  engine::Camera* main = cameras::MainCamera();
  // When the main camera sits on this very object it must stay enabled, or the view would switch
  // itself off.
  if (main && &main->gameObject() != &gameObject()) main->SetEnabled(false);
}

// The red flag wins over green, and green over player; with none set the existing target stays. A
// target assigned by SetTargetToRedCar or SetTargetToGreenCar during the wait is overwritten if a
// flag is set.
engine::Task<void> CameraFollowPath::TakeOver() {
  co_await engine::WaitForSecondsRealtime{kTakeOverDelay};
  // Remembers the starting height, which the rewind key restores after the arrow keys have changed
  // it.
  init_upCamera = offsetUp;
  TakeOverFromMainCamera();
  if (findRedBot)
    target = cameras::AreaBot(trap.Get(), true);
  else if (findGreenBot)
    target = cameras::AreaBot(trap.Get(), false);
  else if (findPlayer)
    target = cameras::PlayerTransform();
}

void CameraFollowPath::SetTargetToRedCar() {
  TakeOverFromMainCamera();
  gameObject().SetActive(true);
  target = cameras::RedBot();
}

void CameraFollowPath::SetTargetToGreenCar() {
  TakeOverFromMainCamera();
  gameObject().SetActive(true);
  target = cameras::GreenBot();
}

void CameraFollowPath::HandleDebugKeys() {
  using engine::Input;
  using engine::KeyCode;
  if (Input::GetKeyUp(KeyCode::RightControl))
    if (GameManager* gm = GameManager::Instance()) gm->SwitchPause();
  if (Input::GetKeyUp(KeyCode::LeftArrow)) {
    offsetUp = init_upCamera;
    if (LevelManager* level = LevelManager::Instance()) level->TeleportPlayerToPath(kRewindDistance);
    if (TrapDirector* traps = TrapDirector::Instance()) traps->ResetAllTraps();
    if (GameManager* gm = GameManager::Instance()) gm->UnPause();
  }
  // Only the wanted height jumps by 1; LateUpdate eases _upCamera towards it.
  if (Input::GetKeyUp(KeyCode::UpArrow)) offsetUp += 1;
  if (Input::GetKeyUp(KeyCode::DownArrow)) offsetUp -= 1;
}

void CameraFollowPath::LateUpdate() {
  engine::Transform* followed = target.Get();
  BezierPath* camPath = cameraPath.Get();
  if (!followed || !camPath) return;
  HandleDebugKeys();
  followed = target.Get();  // the rewind may have replaced the car
  if (!followed) return;

  const float dt = engine::Time::deltaTime();
  const float inf = engine::math::kInfinity;
  if (_upCamera != offsetUp)
    _upCamera = engine::SmoothDamp(_upCamera, offsetUp, yVelocity, offsetChangeSpeed, inf, dt);
  if (_backCamera != offsetBack)
    _backCamera = engine::SmoothDamp(_backCamera, offsetBack, yVelocity, offsetChangeSpeed, inf, dt);
  if (_rightCamera != offsetRight)
    _rightCamera = engine::SmoothDamp(_rightCamera, offsetRight, yVelocity, offsetChangeSpeed, inf, dt);

  const engine::Vector3 d = camPath->GetDirectionAtDistance(playerDist);
  const float a = camPath->GetClosestDistanceAlongPath(followed->position());
  // The camera trails the car by _backCamera along the path, not in a straight line: with the car
  // at 30 and an offset of 8 it aims for 22, while a car at 5 would give -3, which becomes 0.
  float along = a - _backCamera;
  if (along <= 0) along = 0;  // unlike the follow camera, this one stops at the path's start
  // The cross product is horizontal, so the side offset never changes the height. For d = (0, 0,
  // 1) and up = (0, 1, 0) it is (-1, 0, 0), and subtracting it moves a positive offset towards +x.
  const engine::Vector3 goal = camPath->GetPointAtDistance(along) + engine::kVectorUp * _upCamera -
                               engine::Cross(d, engine::kVectorUp) * _rightCamera;
  // dampVector carries the camera's velocity from frame to frame, so it has to be a member. Only
  // the position is damped; the camera turns to the car at once, from the position just set.
  transform().SetPosition(
      engine::SmoothDamp(transform().position(), goal, dampVector, kPositionSmoothTime, inf, dt));
  transform().LookAt(followed->position(), engine::kVectorUp);
}

}  // namespace game
