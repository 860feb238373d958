/*
 * Two small components that each act once at startup, one on its body's mass centre and the other
 * on its object's active state.
 */
#include "game/vehicle/RigidbodyCOM.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"

namespace REDudazuzOridare {

void RigidbodyCOM::Reflect(engine::TypeBuilder<RigidbodyCOM>& t) {
  t.Base<engine::Component>();
  t.Field("point", &RigidbodyCOM::point);
}

void RigidbodyCOM::Awake() {
  m_Rigidbody = gameObject().GetComponent<engine::Rigidbody>();
  // An object without a body leaves the point unused.
  if (engine::Rigidbody* body = m_Rigidbody.Get()) body->SetCenterOfMass(point);
}

void DisableObj::Reflect(engine::TypeBuilder<DisableObj>& t) { t.Base<engine::Component>(); }

void DisableObj::Start() { gameObject().SetActive(false); }

}  // namespace REDudazuzOridare
