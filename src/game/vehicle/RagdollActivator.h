// The trigger volume beside a ragdoll figure: the first body on the right layers that enters sets the
// figure off, once, and may throw it along its own motion.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Layers.h"
#include "engine/core/Reflection.h"

namespace REDudazuzOridare {

class RagdollCtrl;

class RagdollActivator : public engine::Component {
 public:
  static constexpr float kFakeForcePerSpeed = 5.5f;  // impulse per m/s of the entering body

  bool isActivated = false;
  engine::WeakRef<RagdollCtrl> mRagdoll;
  engine::LayerMask collisionLayerMask;  // layers whose bodies set the figure off
  bool mAddFakeCollisionForce = false;   // also push the figure

  static void Reflect(engine::TypeBuilder<RagdollActivator>& t);

  void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace REDudazuzOridare
