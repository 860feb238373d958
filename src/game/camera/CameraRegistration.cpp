/*
 * Makes the camera components known to the engine's type registry, each under a text name. It is a
 * single pass over a fixed list and keeps no state of its own.
 */
#include "game/camera/CameraRegistration.h"

#include "engine/core/Reflection.h"
#include "game/camera/CameraFollow.h"
#include "game/camera/CameraFollowPath.h"
#include "game/camera/CameraLookAt.h"
#include "game/camera/CameraManager.h"
#include "game/camera/TriggerCamera.h"
#include "game/camera/TriggerCameraOffset.h"
#include "game/camera/TriggerCrashCamera.h"
#include "game/camera/VehicleCamera.h"
#include "game/camera/VehicleCameraFollow.h"

namespace game {

// The names leave out the namespace, so types from game and REDudazuzOridare share one flat list.
// A new camera component needs its own line here and a name that is not already taken.
void RegisterCameraTypes() {
  auto& registry = engine::TypeRegistry::Get();
  registry.RegisterComponent<VehicleCameraFollow>("VehicleCameraFollow");
  registry.RegisterComponent<REDudazuzOridare::VehicleCamera>("VehicleCamera");
  registry.RegisterComponent<REDudazuzOridare::TriggerCrashCamera>("TriggerCrashCamera");
  registry.RegisterComponent<TriggerCameraOffset>("TriggerCameraOffset");
  registry.RegisterComponent<TriggerCamera>("TriggerCamera");
  registry.RegisterComponent<CameraFollowPath>("CameraFollowPath");
  registry.RegisterComponent<CameraFollow>("CameraFollow");
  registry.RegisterComponent<CameraLookAt>("CameraLookAt");
  registry.RegisterComponent<CameraManager>("CameraManager");
}

}  // namespace game
