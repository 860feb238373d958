// Puts its body's centre of mass at an authored point (local to the body) when created.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace engine {
class Rigidbody;
}

namespace REDudazuzOridare {

class RigidbodyCOM : public engine::Component {
 public:
  engine::WeakRef<engine::Rigidbody> m_Rigidbody;
  engine::Vector3 point{0, 0, 0};

  static void Reflect(engine::TypeBuilder<RigidbodyCOM>& t);
  void Awake() override;
};

// Hides its own object when the scene starts (helpers visible only while authoring).
class DisableObj : public engine::Component {
 public:
  static void Reflect(engine::TypeBuilder<DisableObj>& t);
  void Start() override;
};

}  // namespace REDudazuzOridare
