#include "game/vehicle/VehiclePart.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/vehicle/MeshDeformer.h"
#include "game/vehicle/MeshMorpher.h"
#include "game/vehicle/Vehicle.h"

namespace REDudazuzOridare {

namespace {
// The loose part's body takes this mass, so it is refused in level data as a body's mass is.
constexpr engine::FieldRange kWeightRange{
    .min = 0, .max = engine::kMaxBodyMass, .aboveMin = true, .unit = "kg"};
}  // namespace

void VehiclePart::Reflect(engine::TypeBuilder<VehiclePart>& t) {
  t.Base<engine::Component>();
  t.Field("m_Vehicle", &VehiclePart::m_Vehicle);
  t.Field("disableOnDamage", &VehiclePart::disableOnDamage);
  t.Field("weight", &VehiclePart::weight, kWeightRange);
  t.Field("collisionForceDetach", &VehiclePart::collisionForceDetach);
}

void VehiclePart::Awake() {
  if (!m_Vehicle) m_Vehicle = gameObject().GetComponentInParent<Vehicle>();
  Vehicle* car = m_Vehicle.Get();
  if (car) car->OnVehicleCollision.Add(this, &VehiclePart::OnVehicleCollision);
  engine::GameObject& o = gameObject();
  m_Collider = o.GetComponent<engine::Collider>();
  m_Rigidbody = o.GetComponent<engine::Rigidbody>();
  meshMorpher = o.GetComponent<MeshMorpher>();
  meshDeformer = o.GetComponent<MeshDeformer>();
  itHasRB = static_cast<bool>(m_Rigidbody);
  parent = transform().parent();
  local_Pos = transform().localPosition();
  local_Rot = transform().localRotation();
  if (car)
    if (engine::Collider* attacker = car->attacker.Get(); attacker && m_Collider)
      engine::Physics::IgnoreCollision(*attacker, *m_Collider.Get());
}

void VehiclePart::OnDestroy() {
  if (Vehicle* car = m_Vehicle.Get()) car->OnVehicleCollision.Remove(this, &VehiclePart::OnVehicleCollision);
}

bool VehiclePart::IsListening() const {
  Vehicle* car = m_Vehicle.Get();
  return car &&
         car->OnVehicleCollision.Contains(const_cast<VehiclePart*>(this), &VehiclePart::OnVehicleCollision);
}

void VehiclePart::OnVehicleCollision(engine::Vector3 /*point*/, engine::Vector3 /*normal*/, float force) {
  Vehicle* car = m_Vehicle.Get();
  const float detachMultiplier = car ? car->DetachMultiplier() : MeshDeformerSetup::kDefaultDetachMultiplier;
  // The test is strict: with collisionForceDetach 5 and a multiplier of 1, a force of 5 holds and
  // 6 tears. Unsubscribing at once keeps a second hit from starting another DetachRoutine.
  if (car && collisionForceDetach < force * detachMultiplier) {
    car->OnVehicleCollision.Remove(this, &VehiclePart::OnVehicleCollision);
    if (engine::Collider* collider = m_Collider.Get()) {
      if (MeshMorpher* morpher = meshMorpher.Get(); morpher && morpher->m_MorphMesh)
        if (auto* meshCollider = dynamic_cast<engine::MeshCollider*>(collider)) {
          meshCollider->SetConvex(true);  // it is about to carry a body
          meshCollider->SetSharedMesh(morpher->m_MorphMesh.shared());
        }
      if (!collider->enabled()) collider->SetEnabled(true);
    }
    pending_ = StartRoutine(DetachRoutine());
  }
  // Applies to every hit heard, not just a tear-off, but only for a piece with a MeshMorpher;
  // Restore shows the objects again.
  if (meshMorpher)
    for (const auto& hidden : disableOnDamage)
      if (engine::Transform* t = hidden.Get()) t->gameObject().SetActive(false);
}

engine::Task<void> VehiclePart::DetachRoutine() {
  co_await engine::WaitForSecondsRealtime{kDetachDelaySeconds};
  pending_ = {};
  engine::Rigidbody* body = m_Rigidbody.Get();
  if (!body) {
    body = &gameObject().AddComponent<engine::Rigidbody>();
    m_Rigidbody = body;
  }
  rbAdded = true;
  body->SetIsKinematic(false);  // a body of its own is held kinematic while the part is attached
  body->SetInterpolation(engine::RigidbodyInterpolation::Extrapolate);
  body->SetMass(weight);
  transform().SetParent(nullptr, true);
}

void VehiclePart::Restore() {
  // A tear-off still waiting for its body would otherwise undo the repair a moment later.
  if (!pending_.IsNull()) {
    StopRoutine(pending_);
    pending_ = {};
  }
  if (engine::Collider* collider = m_Collider.Get()) collider->SetEnabled(false);
  if (itHasRB) {
    // Back on the car it rides with its parent; a dynamic body would fall off at the next step.
    if (engine::Rigidbody* body = m_Rigidbody.Get()) body->SetIsKinematic(true);
  } else if (rbAdded) {
    if (engine::Rigidbody* body = m_Rigidbody.Get()) engine::Destroy(*body);
    m_Rigidbody.Reset();
  }
  rbAdded = false;
  transform().SetParent(parent.Get(), false);
  transform().SetLocalPosition(local_Pos);
  transform().SetLocalRotation(local_Rot);
  for (const auto& hidden : disableOnDamage)
    if (engine::Transform* t = hidden.Get()) t->gameObject().SetActive(true);
  if (Vehicle* car = m_Vehicle.Get(); car && !IsListening())
    car->OnVehicleCollision.Add(this, &VehiclePart::OnVehicleCollision);
}

}  // namespace REDudazuzOridare
