/*
 * Turns the entry of a tagged collider into one impulse on its attached rigidbody; a different
 * tag, no body or no live goal ends it without effect.
 */
#include "game/vehicle/AddForce.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace REDudazuzOridare {

void AddForce::Reflect(engine::TypeBuilder<AddForce>& t) {
  t.Base<engine::Component>();
  t.Field("goal", &AddForce::goal);
  t.Field("force", &AddForce::force);
  t.Field("forceUp", &AddForce::forceUp);
}

void AddForce::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag(player)) return;
  engine::Rigidbody* body = other.attachedRigidbody();
  engine::Transform* target = goal.Get();
  if (!body || !target) return;
  const engine::Transform& entering = other.transform();
  // The offset is not normalised, so a car 3 units from goal gets an impulse of 3 plus the lift.
  body->AddForce((entering.position() - target->position()) + entering.up() * forceUp,
                 engine::ForceMode::Impulse);
}

}  // namespace REDudazuzOridare
