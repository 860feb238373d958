/*
 * Sets a ragdoll loose when a suitable body enters the trigger. The layer test, the isActivated
 * latch and the two null checks come first, and then control passes to RagdollCtrl.
 */
#include "game/vehicle/RagdollActivator.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/vehicle/RagdollCtrl.h"

namespace REDudazuzOridare {

void RagdollActivator::Reflect(engine::TypeBuilder<RagdollActivator>& t) {
  t.Base<engine::Component>();
  t.Field("isActivated", &RagdollActivator::isActivated);
  t.Field("mRagdoll", &RagdollActivator::mRagdoll);
  t.Field("collisionLayerMask", &RagdollActivator::collisionLayerMask);
  t.Field("mAddFakeCollisionForce", &RagdollActivator::mAddFakeCollisionForce);
}

void RagdollActivator::OnTriggerEnter(engine::Collider& other) {
  if (!collisionLayerMask.Contains(other.gameObject().layer()) || isActivated) return;
  engine::Rigidbody* otherBody = other.attachedRigidbody();
  RagdollCtrl* ragdoll = mRagdoll.Get();
  // Leaving before the latch is set means that a collider without a body does not use up the one
  // activation.
  if (!otherBody || !ragdoll) return;
  ragdoll->SetDynamic();
  isActivated = true;
  if (mAddFakeCollisionForce) {
    const engine::Vector3 v = otherBody->velocity();
    // The figure is already dynamic here, so it can take the impulse. A body entering at 10 m/s
    // gives 10 x 5.5 = 55.
    ragdoll->AddForce(engine::Normalized(v), engine::Magnitude(v) * kFakeForcePerSpeed);
  }
}

}  // namespace REDudazuzOridare
