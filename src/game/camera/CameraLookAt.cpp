/*
 * Every late frame the camera works out the rotation that faces its target and slerps towards it
 * from where it stands. Without a target it keeps its rotation.
 */
#include "game/camera/CameraLookAt.h"

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraTargets.h"

namespace game {

void CameraLookAt::Reflect(engine::TypeBuilder<CameraLookAt>& t) {
  t.Base<engine::Component>();
  t.Field("camera", &CameraLookAt::camera);
  t.Field("target", &CameraLookAt::target);
  t.Field("rotSpeed", &CameraLookAt::rotSpeed);
  t.Field("lookAt", &CameraLookAt::lookAt);
}

void CameraLookAt::SetTargetToPlayer() { target = cameras::PlayerTransform(); }

void CameraLookAt::LateUpdate() {
  engine::Transform* t = target.Get();
  if (!t) return;
  const engine::Vector3 toTarget = t->position() - transform().position();
  // A zero vector has no direction, so when both positions coincide the last lookAt is kept.
  if (toTarget != engine::kVectorZero) lookAt = engine::LookRotation(toTarget, engine::kVectorUp);
  transform().SetRotation(engine::Slerp(transform().rotation(), lookAt, rotSpeed));
}

}  // namespace game
