/*
 * Runs a crash shot by driving the global time scale down, holding it and raising it again in a
 * coroutine. normalTimeScale, read in Awake, is the level both ramps are measured against, so
 * Awake must run before SetCrashCamera.
 */
#include "game/camera/VehicleCamera.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "game/camera/TriggerCrashCamera.h"

#include <algorithm>

namespace REDudazuzOridare {

void VehicleCamera::Reflect(engine::TypeBuilder<VehicleCamera>& t) {
  t.Base<engine::Component>();
  t.Field("cam", &VehicleCamera::cam);
  t.Field("desiredQuqQuaternion", &VehicleCamera::desiredQuqQuaternion);
  t.Field("ChangeCamPos", &VehicleCamera::ChangeCamPos);
  t.Field("m_CameraType", &VehicleCamera::m_CameraType);
  t.Field("fadeTime", &VehicleCamera::fadeTime);
  t.Field("minTime", &VehicleCamera::minTime);
  t.Field("fadeTimeMusic", &VehicleCamera::fadeTimeMusic);
}

void VehicleCamera::Awake() {
  if (!instance_.Get()) instance_ = this;
  if (!cam) cam = gameObject().GetComponent<engine::Camera>();
  normalTimeScale = engine::Time::timeScale();
}

void VehicleCamera::OnDestroy() {
  if (instance_.Get() == this) instance_.Reset();
}

void VehicleCamera::SetCrashCamera(float time, engine::Transform* pose, TriggerCrashCamera* trigger) {
  // Without ChangeCamPos the shot only changes the time scale; the camera neither moves nor
  // changes type.
  if (ChangeCamPos) {
    m_CameraType = VehicleCameraType::CM_CRASH;
    if (pose) transform().SetPosition(pose->position());
  }
  engine::Time::SetTimeScale(normalTimeScale);
  slowMotionRoutine = StartRoutine(SlowMotion(time, trigger));
}

void VehicleCamera::SetTargetView(const engine::Vector3& position) {
  if (engine::Camera* c = cam.Get()) c->transform().LookAt(position, engine::kVectorUp);
}

// The trigger is held weakly because it may be destroyed during the shot's many frames.
engine::Task<void> VehicleCamera::SlowMotion(float time, engine::WeakRef<TriggerCrashCamera> trigger) {
  float t = normalTimeScale;
  // The step is the scaled one, so the ramp itself slows as the game does.
  while (t > 0) {
    // With fadeTime 0.5, a 0.02 s frame at full speed lowers t by 0.04. Below minTime t keeps
    // falling while the scale stays at 0.2, so each such frame takes off only 0.008.
    t -= engine::Time::deltaTime() / fadeTime;
    engine::Time::SetTimeScale(std::max(minTime, t));
    co_await engine::NextFrame{};
  }
  co_await engine::WaitForSecondsRealtime{time};
  // minTime must stay above zero: at a time scale of zero deltaTime is zero too, and this loop
  // would never end.
  while (t < normalTimeScale) {
    t += engine::Time::deltaTime();
    engine::Time::SetTimeScale(std::max(minTime, t));
    co_await engine::NextFrame{};
  }
  if (TriggerCrashCamera* tr = trigger.Get()) tr->EnableTrigger(false);
  m_CameraType = VehicleCameraType::CM_FOLLOW;
}

}  // namespace REDudazuzOridare
