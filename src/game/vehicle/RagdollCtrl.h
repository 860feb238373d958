// A figure of loose bodies that stands stiff (kinematic) until something sets it off, then goes limp.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

#include <vector>

namespace engine {
class Rigidbody;
}

namespace REDudazuzOridare {

class RagdollCtrl : public engine::Component {
 public:
  std::vector<engine::WeakRef<engine::Rigidbody>> elements;  // empty: every body at and below the figure
  engine::Vector3 def_position{0, 0, 0};                     // world pose when created
  engine::Quaternion def_rotation{1, 0, 0, 0};

  static void Reflect(engine::TypeBuilder<RagdollCtrl>& t);

  void Awake() override;

  void SetDynamic();  // every element simulated and awake
  void SetKinematic();
  // An instantaneous impulse dir x force on the first element.
  void AddForce(engine::Vector3 dir, float force);
  void Reset();  // back to the recorded world pose
};

}  // namespace REDudazuzOridare
