// A trigger volume that starts a crash shot (slow motion) when the player's car drives into it, if the
// game allows slow motion.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace REDudazuzOridare {

class TriggerCrashCamera : public engine::Component {
 public:
  static constexpr const char* player = "Player";

  float duration = 2;                                      // real seconds held in slow motion
  engine::WeakRef<engine::GameObject> m_VehicleInTrigger;  // kept for the level data; not set
  engine::WeakRef<engine::Transform> cameraPosition;       // the crash pose
  bool m_Enable = false;                                   // a crash shot is running
  engine::Vector3 m_PointP0{0, 0, 0};
  engine::Vector3 m_PointP1{0, 0, 0};
  engine::Vector3 m_MiddlePoint{0, 0, 0};

  static void Reflect(engine::TypeBuilder<TriggerCrashCamera>& t);

  bool EnableTrigger() const { return m_Enable; }
  void EnableTrigger(bool value) { m_Enable = value; }

  void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace REDudazuzOridare
