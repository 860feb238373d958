/*
 * When the player's collider enters, its three offsets become the follow camera's new targets.
 * Only entry is handled, so they stay in force after the player leaves, until SetOffset or Reset
 * is called again.
 */
#include "game/camera/TriggerCameraOffset.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "game/camera/VehicleCameraFollow.h"

namespace game {

void TriggerCameraOffset::Reflect(engine::TypeBuilder<TriggerCameraOffset>& t) {
  t.Base<engine::Component>();
  t.Field("backCamera", &TriggerCameraOffset::backCamera);
  t.Field("upCamera", &TriggerCameraOffset::upCamera);
  t.Field("rightCamera", &TriggerCameraOffset::rightCamera);
}

void TriggerCameraOffset::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().tag() != player) return;
  if (VehicleCameraFollow* camera = VehicleCameraFollow::Instance())
    camera->SetOffset(backCamera, upCamera, rightCamera);
}

}  // namespace game
