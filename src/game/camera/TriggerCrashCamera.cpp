/*
 * Turns the player's entry into a crash shot on the level's VehicleCamera. It hands over the
 * duration, the pose and itself, and the camera's routine clears m_Enable through EnableTrigger
 * when the shot ends.
 */
#include "game/camera/TriggerCrashCamera.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "game/camera/VehicleCamera.h"
#include "game/flow/GameManager.h"

namespace REDudazuzOridare {

void TriggerCrashCamera::Reflect(engine::TypeBuilder<TriggerCrashCamera>& t) {
  t.Base<engine::Component>();
  t.Field("duration", &TriggerCrashCamera::duration);
  t.Field("m_VehicleInTrigger", &TriggerCrashCamera::m_VehicleInTrigger);
  t.Field("cameraPosition", &TriggerCrashCamera::cameraPosition);
  t.Field("m_Enable", &TriggerCrashCamera::m_Enable);
  t.Field("m_PointP0", &TriggerCrashCamera::m_PointP0);
  t.Field("m_PointP1", &TriggerCrashCamera::m_PointP1);
  t.Field("m_MiddlePoint", &TriggerCrashCamera::m_MiddlePoint);
}

void TriggerCrashCamera::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().tag() != player) return;
  game::GameManager* gm = game::GameManager::Instance();
  // Only a game manager with slow motion off blocks the shot; a level without a manager allows it.
  if (gm && !gm->slowMotionOn) return;
  VehicleCamera* camera = VehicleCamera::Instance();
  if (!camera) {
    engine::Console::Warning("AR: TriggerCrashCamera '" + gameObject().name() +
                             "': the level has no VehicleCamera; no crash shot");
    return;
  }
  // The pose may be null, in which case the camera stays where it is.
  camera->SetCrashCamera(duration, cameraPosition.Get(), this);
  m_Enable = true;
}

}  // namespace REDudazuzOridare
