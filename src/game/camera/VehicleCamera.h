// The crash camera: a crash trigger slows the game into slow motion for a moment (on real time, so the
// slowed game does not stretch the hold) and brings it back, optionally from a crash pose of its own.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

#include <cstdint>

namespace engine {
class Camera;
}

namespace REDudazuzOridare {

class TriggerCrashCamera;

enum class VehicleCameraType : std::int32_t { CM_FOLLOW = 0, CM_CRASH = 1 };

class VehicleCamera : public engine::Component {
 public:
  engine::WeakRef<engine::Camera> cam;
  engine::Quaternion desiredQuqQuaternion{1, 0, 0, 0};  // kept for the level data; not used
  bool ChangeCamPos = false;                            // move to the crash pose during a shot
  VehicleCameraType m_CameraType = VehicleCameraType::CM_FOLLOW;
  engine::RoutineHandle slowMotionRoutine{};  // the shot started last
  float fadeTime = 0.5f;      // seconds of game time per unit of time scale while slowing down
  float minTime = 0.2f;       // the lowest time scale
  float fadeTimeMusic = 1;    // kept for the level data; not used
  float normalTimeScale = 1;  // the time scale when the camera was created

  static void Reflect(engine::TypeBuilder<VehicleCamera>& t);
  // The first crash camera created that still exists.
  static VehicleCamera* Instance() { return instance_.Get(); }

  // Starts a crash shot holding slow motion for `time` real seconds; `trigger` (may be null) is told
  // when the shot ends.
  void SetCrashCamera(float time, engine::Transform* pose, TriggerCrashCamera* trigger);
  void SetTargetView(const engine::Vector3& position);

  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Task<void> SlowMotion(float time, engine::WeakRef<TriggerCrashCamera> trigger);
  static inline engine::WeakRef<VehicleCamera> instance_;
};

}  // namespace REDudazuzOridare

template <>
struct engine::EnumTraits<REDudazuzOridare::VehicleCameraType> {
  static constexpr std::pair<REDudazuzOridare::VehicleCameraType, const char*> entries[] = {
      {REDudazuzOridare::VehicleCameraType::CM_FOLLOW, "CM_FOLLOW"},
      {REDudazuzOridare::VehicleCameraType::CM_CRASH, "CM_CRASH"}};
};
