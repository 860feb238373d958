/*
 * Exposes the marker's offset and duration to reflection; nothing here acts on them.
 */
#include "game/camera/TriggerCamera.h"

namespace game {

void TriggerCamera::Reflect(engine::TypeBuilder<TriggerCamera>& t) {
  t.Base<engine::Component>();
  t.Field("newCameraOffset", &TriggerCamera::newCameraOffset);
  t.Field("duration", &TriggerCamera::duration);
}

}  // namespace game
