/*
 * Switches a set of bodies between kinematic and simulated, and keeps the figure's starting pose.
 * Awake fills the list if it is empty, freezes the bodies and records the pose; SetDynamic has to
 * come before AddForce for the push to move anything.
 */
#include "game/vehicle/RagdollCtrl.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"

namespace REDudazuzOridare {

void RagdollCtrl::Reflect(engine::TypeBuilder<RagdollCtrl>& t) {
  t.Base<engine::Component>();
  t.Field("elements", &RagdollCtrl::elements);
}

void RagdollCtrl::Awake() {
  if (elements.empty())
    for (engine::Rigidbody* body : gameObject().GetComponentsInChildren<engine::Rigidbody>(true))
      elements.emplace_back(body);
  SetKinematic();
  def_position = transform().position();
  def_rotation = transform().rotation();
}

void RagdollCtrl::SetDynamic() {
  for (const auto& element : elements)
    if (engine::Rigidbody* body = element.Get()) {
      body->SetIsKinematic(false);
      body->WakeUp();
    }
}

void RagdollCtrl::SetKinematic() {
  for (const auto& element : elements)
    if (engine::Rigidbody* body = element.Get()) body->SetIsKinematic(true);
}

void RagdollCtrl::AddForce(engine::Vector3 dir, float force) {
  // The order of elements matters, since the first one alone takes the push and the others follow
  // only through whatever joins them.
  if (elements.empty()) return;
  if (engine::Rigidbody* body = elements.front().Get())
    body->AddForce(dir * force, engine::ForceMode::Impulse);
}

void RagdollCtrl::Reset() { transform().SetPositionAndRotation(def_position, def_rotation); }

}  // namespace REDudazuzOridare
