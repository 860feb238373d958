/*
 * Turns a prop into loose physics pieces when a tagged car enters its trigger, and puts it back on
 * request. Awake records the resting pose if asked; OnTriggerEnter lets one car through, then
 * either creates the bodies or frees those made by an earlier hit. Restore clears the in-use flag
 * and makes the bodies kinematic again, which arms the prop for another hit. The parts list and
 * its pose records share indices, while the list of bodies has its own order.
 */
#include "game/vehicle/RBActivator.h"

#include "engine/core/GameObject.h"
#include "engine/core/Mesh.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "game/flow/LayersExt.h"

namespace REDudazuzOridare {

namespace {
const engine::Vector3 kTriggerCentre{0, 1.1f, 0};
constexpr float kTriggerRadius = 2;

// A recorded rotation; the all-zero record of a prop that recorded nothing reads as no rotation.
engine::Quaternion Recorded(const engine::Quaternion& q) {
  return q.w == 0 && q.x == 0 && q.y == 0 && q.z == 0 ? engine::kQuaternionIdentity : q;
}
}  // namespace

void RBActivator::Reflect(engine::TypeBuilder<RBActivator>& t) {
  t.Base<engine::Component>();
  t.Field("isEnabled", &RBActivator::isEnabled);
  t.Field("useRestorePos", &RBActivator::useRestorePos);
  t.Field("parts", &RBActivator::parts);
}

void RBActivator::Awake() {
  if (useRestorePos) SavePos();
}

void RBActivator::SavePos() {
  initPos = transform().localPosition();
  initRot = transform().localRotation();
  for (const auto& part : parts) {
    engine::Transform* t = part.Get();
    // A dead reference still gets a placeholder record, so entry i of both pose lists keeps
    // matching parts[i] for Restore.
    init_partsPos.push_back(t ? t->localPosition() : engine::kVectorZero);
    init_partsRot.push_back(t ? t->localRotation() : engine::kQuaternionIdentity);
  }
}

void RBActivator::OnTriggerEnter(engine::Collider& other) {
  if (!isEnabled || inUse) return;
  const engine::GameObject& o = other.gameObject();
  if (!o.CompareTag(player) && !o.CompareTag(bot)) return;
  inUse = true;
  // The hook runs after inUse is set but before the bodies are created or freed, so on a first hit
  // an override finds parts_RB still empty.
  EnterAction(other);
  if (RBAdded)
    SetActiveRigidBody(true);
  else
    AddRigidBody(other);
}

void RBActivator::EnterAction(engine::Collider& /*other*/) {}

void RBActivator::AddRigidBody(engine::Collider& /*other*/) {
  RBAdded = true;
  // With no parts listed the prop itself becomes the single loose body.
  if (parts.empty()) {
    engine::GameObject& o = gameObject();
    auto& body = o.AddComponent<engine::Rigidbody>();
    auto& box = o.AddComponent<engine::BoxCollider>();
    // Fit the box to the prop's mesh when it has one; the unit box otherwise.
    if (auto* filter = o.GetComponent<engine::MeshFilter>(); filter && filter->sharedMesh()) {
      const engine::Bounds& b = filter->sharedMesh()->bounds();
      box.SetCenter(b.center);
      box.SetSize(b.size());
    }
    parts_RB.emplace_back(&body);
    return;
  }
  for (const auto& part : parts) {
    engine::Transform* t = part.Get();
    // Dead parts are skipped without a placeholder, so parts_RB can be shorter than parts and must
    // not be indexed alongside it.
    if (!t) continue;
    engine::GameObject& piece = t->gameObject();
    auto& body = piece.AddComponent<engine::Rigidbody>();
    auto& collider = piece.AddComponent<engine::MeshCollider>();
    // A moving body generally needs a convex hull, as concave triangle meshes are not supported
    // for dynamic collision.
    collider.SetConvex(true);
    parts_RB.emplace_back(&body);
  }
}

void RBActivator::SetActiveRigidBody(bool state) {
  for (const auto& rb : parts_RB)
    if (engine::Rigidbody* body = rb.Get()) body->SetIsKinematic(!state);
}

void RBActivator::Restore() {
  inUse = false;
  // Simulation is switched off before the poses are written, so the bodies do not carry on falling
  // from their restored places.
  SetActiveRigidBody(false);
  gameObject().SetActive(true);
  transform().SetLocalPosition(initPos);
  transform().SetLocalRotation(Recorded(initRot));
  if (!useRestorePos) return;
  for (std::size_t i = 0; i < parts.size() && i < init_partsPos.size(); ++i)
    if (engine::Transform* t = parts[i].Get()) {
      t->SetLocalPosition(init_partsPos[i]);
      t->SetLocalRotation(Recorded(init_partsRot[i]));
    }
}

void RBActivator::SnapToGround() {
  engine::Transform& tr = transform();
  const engine::Vector3 origin = tr.position() + tr.up();
  const engine::Vector3 down = engine::Rotate(tr.rotation(), -tr.up());
  engine::RaycastHit hit;
  if (engine::Physics::Raycast(origin, down, hit, engine::math::kInfinity,
                               engine::LayerMask{game::LayersExt::Get().Track_Bit}))
    tr.SetPosition(hit.point);
}

void RBActivator::AdjustTrigger() {
  engine::GameObject& o = gameObject();
  auto* sphere = o.GetComponent<engine::SphereCollider>();
  // An existing sphere is reused, so repeating the adjustment does not stack up colliders.
  if (!sphere) sphere = &o.AddComponent<engine::SphereCollider>();
  sphere->SetIsTrigger(true);
  sphere->SetCenter(kTriggerCentre);
  sphere->SetRadius(kTriggerRadius);
}

}  // namespace REDudazuzOridare
