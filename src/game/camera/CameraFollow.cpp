/*
 * Eases its own object towards an offset from the target and turns it to face that target. The
 * SetTarget methods pick whom to follow, and LateUpdate does the moving, leaving the camera where
 * it is while there is no target.
 */
#include "game/camera/CameraFollow.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraTargets.h"

namespace game {

void CameraFollow::Reflect(engine::TypeBuilder<CameraFollow>& t) {
  t.Base<engine::Component>();
  t.Field("camera", &CameraFollow::camera);
  t.Field("target", &CameraFollow::target);
  t.Field("MoveSpeed", &CameraFollow::MoveSpeed);
  t.Field("RotSpeed", &CameraFollow::RotSpeed);
  t.Field("forward", &CameraFollow::forward);
  t.Field("up", &CameraFollow::up);
  t.Field("right", &CameraFollow::right);
  t.Field("qTo", &CameraFollow::qTo);
}

void CameraFollow::SetTargetToPlayer() { target = cameras::PlayerTransform(); }

void CameraFollow::SetTargetToRedCar() {
  engine::Camera* main = cameras::MainCamera();
  // The main camera is switched off only when it sits on another object; otherwise this would
  // disable the very camera about to be used.
  if (main && &main->gameObject() != &gameObject()) main->SetEnabled(false);
  gameObject().SetActive(true);
  target = cameras::RedBot();
}

void CameraFollow::SetTargetToGreenCar() {
  engine::Camera* main = cameras::MainCamera();
  if (main && &main->gameObject() != &gameObject()) main->SetEnabled(false);
  gameObject().SetActive(true);
  target = cameras::GreenBot();
}

void CameraFollow::LateUpdate() {
  engine::Transform* t = target.Get();
  if (!t) return;
  const float dt = engine::Time::deltaTime();
  const engine::Vector3 goal = t->position() + t->up() * up + t->forward() * forward + t->right() * right;
  // Covers a fraction of the remaining way: a 0.02 s frame at speed 1.5 moves 0.03 of it.
  transform().SetPosition(cameras::SlerpVector(transform().position(), goal, dt * MoveSpeed));
  const engine::Vector3 toTarget = t->position() - transform().position();
  // A zero vector has no direction, so the previous rotation goal is kept.
  if (toTarget != engine::kVectorZero) qTo = engine::LookRotation(toTarget, engine::kVectorUp);
  transform().SetRotation(engine::Slerp(transform().rotation(), qTo, dt * RotSpeed));
}

}  // namespace game
