/*
 * Plays a spark effect at the spot where the car's body is struck. The effect is kept stopped from
 * the start, and a collision moves it to the first contact point and plays it only after the
 * checks on contacts, tag and impact speed.
 */
#include "game/vehicle/VehicleParticles.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collision.h"
#include "engine/render/ParticleSystem.h"
#include "game/flow/LayersExt.h"

namespace REDudazuzOridare {

void VehicleParticles::Reflect(engine::TypeBuilder<VehicleParticles>& t) {
  t.Base<engine::Component>();
  t.Field("hitCrash", &VehicleParticles::hitCrash);
}

void VehicleParticles::Start() {
  if (engine::ParticleSystem* effect = hitCrash.Get()) effect->Stop();
}

void VehicleParticles::OnCollisionEnter(const engine::Collision& collision) {
  engine::ParticleSystem* effect = hitCrash.Get();
  if (!effect || collision.contactCount == 0) return;
  const std::string& tag = collision.tag();
  // Bonuses, the track and destroyed parts make no sparks, however hard the hit.
  if (tag == game::LayersExt::BonusStr || tag == game::LayersExt::Track || tag == game::LayersExt::DestroPart)
    return;
  if (engine::Magnitude(collision.relativeVelocity) <= kMinRelativeSpeed) return;
  // The contact point is in world space; as the effect is a child of this object, it needs the
  // point in this object's local space.
  effect->transform().SetLocalPosition(transform().InverseTransformPoint(collision.GetContact(0).point));
  effect->Play();
}

}  // namespace REDudazuzOridare
