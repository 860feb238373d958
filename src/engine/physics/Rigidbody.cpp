// The rigid body component: settings, forces and the body's state, read from and written to the world.
#include "engine/physics/Rigidbody.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"

#include <cmath>
#include <string>

namespace engine {

using physics_detail::FromBt;
using physics_detail::ToBt;
using physics_detail::World;

namespace {

// Null means there is no body to act on; the methods below then use the component's stored values
// or do nothing.
btRigidBody* BodyOf(const Rigidbody& rb) {
  auto* w = World::Current();
  return w ? w->BulletBody(rb) : nullptr;
}

// The inertia tensor in world axes applied to a vector: what turns an angular acceleration into a torque.
btVector3 WorldInertiaTimes(const btRigidBody& body, const btVector3& v) {
  // Bullet stores the inverse inertia, with 0 for an axis that cannot turn. Such an axis stays 0
  // instead of dividing by zero: (0.5, 2, 0) becomes (2, 0.5, 0).
  const btVector3 inv = body.getInvInertiaDiagLocal();
  const btVector3 diag(inv.x() > 0 ? 1 / inv.x() : 0, inv.y() > 0 ? 1 / inv.y() : 0,
                       inv.z() > 0 ? 1 / inv.z() : 0);
  const btMatrix3x3& r = body.getWorldTransform().getBasis();
  // Read from right to left: the transpose turns the world vector into body axes, where the
  // inertia is diagonal, and the basis turns the result back.
  return r * (diag * (r.transpose() * v));
}

bool ValidNumber(float v) { return std::isfinite(v); }

}  // namespace

// Removal here is unconditional, so it can follow one already made by OnDisable. The world may be
// gone by then, hence the check.
Rigidbody::~Rigidbody() {
  if (auto* w = World::Current()) w->RemoveBody(*this);
}

namespace {
// With aboveMin the lower bound itself is excluded: a mass of 0 is out of range.
constexpr FieldRange kMassRange{.min = 0, .max = kMaxBodyMass, .aboveMin = true, .unit = "kg"};
constexpr FieldRange kDragRange{.min = 0, .max = 1e6};
// Bullet caps a contact's combined rolling resistance at 10.
constexpr float kMaxRollingFriction = 10;
// The minimum of -1 lets in the value that stands for automatic friction.
constexpr FieldRange kRollingFrictionRange{.min = -1, .max = kMaxRollingFriction, .unit = "m"};
}  // namespace

// The fields are bound to the members directly, not to the setters, so a value written this way
// skips the setters' checks and their notice to the world. OnEnable checks the mass again for that
// reason.
void Rigidbody::Reflect(TypeBuilder<Rigidbody>& t) {
  t.Base<Component>();
  t.Field("mass", &Rigidbody::mass_, kMassRange);
  t.Field("drag", &Rigidbody::drag_, kDragRange);
  t.Field("angularDrag", &Rigidbody::angularDrag_, kDragRange);
  t.Field("useGravity", &Rigidbody::useGravity_);
  t.Field("isKinematic", &Rigidbody::isKinematic_);
  t.Field("interpolation", &Rigidbody::interpolation_);
  t.Field("constraints", &Rigidbody::constraints_);
  t.Field("rollingFriction", &Rigidbody::rollingFriction_, kRollingFrictionRange);
}

// The mass is repaired before AddBody, so the world never gets a body from here with a zero,
// negative or non-finite mass.
void Rigidbody::OnEnable() {
  if (!(mass_ > 0) || !ValidNumber(mass_)) {
    Console::Error("Rigidbody on '" + gameObject().name() + "': mass " + std::to_string(mass_) +
                       " is not a positive number; 1 kg is used, set a mass above 0",
                   GetHandle());
    mass_ = 1;
  }
  if (auto* w = World::Current()) w->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (auto* w = World::Current()) w->RemoveBody(*this);
}

void Rigidbody::SetMass(float kg) {
  // Written as !(kg > 0) and not kg <= 0 so that NaN is refused too; the second test catches
  // infinity. A refused value leaves the old mass in place.
  if (!(kg > 0) || !ValidNumber(kg)) {
    Console::Error("Rigidbody on '" + gameObject().name() + "': mass " + std::to_string(kg) +
                       " refused; give a mass above 0 kg",
                   GetHandle());
    return;
  }
  mass_ = kg;
  if (auto* w = World::Current()) w->BodySettingsChanged(*this);
}

void Rigidbody::SetDrag(float drag) {
  if (!(drag >= 0) || !ValidNumber(drag)) {
    Console::Error("Rigidbody on '" + gameObject().name() + "': drag " + std::to_string(drag) +
                       " refused; drag is 0 or more",
                   GetHandle());
    return;
  }
  // The world needs no notice: ApplyDrag reads the drag from the component whenever it runs. With
  // drag 5 and a dt of 0.02 it scales the velocity by 1 / 1.1, about 0.91.
  drag_ = drag;
}

void Rigidbody::SetAngularDrag(float drag) {
  if (!(drag >= 0) || !ValidNumber(drag)) {
    Console::Error("Rigidbody on '" + gameObject().name() + "': angular drag " + std::to_string(drag) +
                       " refused; angular drag is 0 or more",
                   GetHandle());
    return;
  }
  angularDrag_ = drag;
}

void Rigidbody::SetUseGravity(bool value) {
  if (value == useGravity_) return;
  useGravity_ = value;
  if (auto* w = World::Current()) w->BodySettingsChanged(*this);
}

void Rigidbody::SetIsKinematic(bool value) {
  if (value == isKinematic_) return;
  isKinematic_ = value;
  // The stored velocities are dropped in both directions, so a body that turns dynamic again does
  // not pick up an old stored motion.
  velocity_ = angularVelocity_ = Vector3(0.0f);
  if (auto* w = World::Current()) w->BodySettingsChanged(*this);
}

void Rigidbody::SetConstraints(RigidbodyConstraints c) {
  constraints_ = c;
  if (auto* w = World::Current()) w->BodySettingsChanged(*this);
}

void Rigidbody::SetRollingFriction(float metres) {
  if (!(metres <= kMaxRollingFriction) || !ValidNumber(metres)) {
    Console::Error("Rigidbody on '" + gameObject().name() + "': rolling friction " + std::to_string(metres) +
                       " refused; give 0 to 10 m, or -1 for automatic",
                   GetHandle());
    return;
  }
  // Every finite negative number means automatic, so -0.5 is stored as the same constant as -1.
  rollingFriction_ = metres < 0 ? kAutomaticRollingFriction : metres;
  if (auto* w = World::Current()) w->BodySettingsChanged(*this);
}

// A custom centre is returned as it was set. Otherwise pending changes are flushed first, because
// the computed centre depends on them; without a body the result is the object's origin.
Vector3 Rigidbody::centerOfMass() const {
  if (customCenterOfMass_) return centerOfMass_;
  if (auto* w = World::Current()) {
    w->Flush();
    if (const auto* b = w->Body(*this)) return FromBt(b->computedCentre);
  }
  return Vector3(0.0f);
}

void Rigidbody::SetCenterOfMass(const Vector3& local) {
  customCenterOfMass_ = true;
  centerOfMass_ = local;
  if (auto* w = World::Current()) w->BodyCentreChanged(*this);
}

// The old custom value stays in centerOfMass_ but is ignored while the flag is off.
void Rigidbody::ResetCenterOfMass() {
  customCenterOfMass_ = false;
  if (auto* w = World::Current()) w->BodyCentreChanged(*this);
}

Vector3 Rigidbody::worldCenterOfMass() const {
  if (auto* w = World::Current()) {
    w->Flush();
    // A record can exist while its body is outside the Bullet world; the pose is then worked out
    // from the transform below.
    if (const auto* b = w->Body(*this); b && b->inWorld) return FromBt(b->body->getCenterOfMassPosition());
  }
  return transform().TransformPoint(customCenterOfMass_ ? centerOfMass_ : Vector3(0.0f));
}

Vector3 Rigidbody::inertiaTensor() const {
  if (auto* w = World::Current()) {
    w->Flush();
    // The world keeps the inertia for one kilogram, so the mass is a plain factor: 0.4 per kg at
    // 10 kg gives 4.
    if (const auto* b = w->Body(*this)) return FromBt(b->inertiaPerKg) * mass_;
  }
  return Vector3(mass_);
}

// Bullet's value is the current one while a body exists. The member velocity_ serves only without
// a body, and SetVelocity writes it only in that case.
Vector3 Rigidbody::velocity() const {
  if (isKinematic_) return Vector3(0.0f);
  if (auto* body = BodyOf(*this)) return FromBt(body->getLinearVelocity());
  return velocity_;
}

void Rigidbody::SetVelocity(const Vector3& v) {
  if (isKinematic_) return;  // a kinematic body has no velocity of its own
  if (auto* body = BodyOf(*this)) {
    // The factor is 0 on locked axes, which drops that part of the velocity: (3, 4, 5) with factor
    // (1, 0, 1) becomes (3, 0, 5). Bullet does not wake a body when its velocity is set, so
    // activate has to follow.
    body->setLinearVelocity(ToBt(v) * body->getLinearFactor());
    body->activate(true);
  } else {
    velocity_ = v;
  }
}

Vector3 Rigidbody::angularVelocity() const {
  if (isKinematic_) return Vector3(0.0f);
  if (auto* body = BodyOf(*this)) return FromBt(body->getAngularVelocity());
  return angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
  if (isKinematic_) return;
  if (auto* body = BodyOf(*this)) {
    body->setAngularVelocity(ToBt(w) * body->getAngularFactor());
    body->activate(true);
  } else {
    angularVelocity_ = w;
  }
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
  if (isKinematic_) return Vector3(0.0f);
  if (auto* body = BodyOf(*this)) {
    if (auto* w = World::Current()) w->Flush();
    // Despite the name of Bullet's method, it takes an offset from the centre of mass in world
    // axes, so no rotation is applied.
    return FromBt(body->getVelocityInLocalPoint(ToBt(worldPoint) - body->getCenterOfMassPosition()));
  }
  // The same rule by hand: turning at (0, 1, 0) with an offset of (2, 0, 0) adds (0, 0, -2) to the
  // linear velocity.
  return velocity_ + glm::cross(angularVelocity_, worldPoint - worldCenterOfMass());
}

Vector3 Rigidbody::GetRelativePointVelocity(const Vector3& localPoint) const {
  return GetPointVelocity(transform().TransformPoint(localPoint));
}

Vector3 Rigidbody::position() const {
  if (auto* w = World::Current())
    if (const auto* b = w->Body(*this)) return w->ObjectPosition(*b);
  return transform().position();
}

void Rigidbody::SetPosition(const Vector3& p) {
  // A null pointer marks the half of the pose that is not being set; Step passes its pending moves
  // the same way.
  if (auto* w = World::Current())
    w->SetBodyPose(*this, &p, nullptr);
  else
    transform().SetPosition(p);
}

Quaternion Rigidbody::rotation() const {
  if (auto* w = World::Current())
    if (const auto* b = w->Body(*this)) return w->ObjectRotation(*b);
  return transform().rotation();
}

void Rigidbody::SetRotation(const Quaternion& q) {
  if (auto* w = World::Current())
    w->SetBodyPose(*this, nullptr, &q);
  else
    transform().SetRotation(q);
}

// Only notes the target. The next Step applies it before simulating and clears the flag, so of
// several calls between two steps the last one counts. Position and rotation have separate flags
// and reach the body in one call. Without a record in the world the move happens at once.
void Rigidbody::MovePosition(const Vector3& p) {
  auto* w = World::Current();
  auto* b = w ? w->Body(*this) : nullptr;
  if (!b) {
    SetPosition(p);
    return;
  }
  b->hasMovePosition = true;
  b->movePosition = p;
}

void Rigidbody::MoveRotation(const Quaternion& q) {
  auto* w = World::Current();
  auto* b = w ? w->Body(*this) : nullptr;
  if (!b) {
    SetRotation(q);
    return;
  }
  b->hasMoveRotation = true;
  b->moveRotation = q;
}

// Forces gather in Bullet until the step uses them, while impulses change the velocity at once.
// Bullet divides by the mass, so the two modes that ignore mass multiply by it first: an
// acceleration of 3 on 10 kg is applied as a force of 30. Without a body, or on a kinematic one,
// the call is dropped and not kept for later.
void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  btRigidBody* body = BodyOf(*this);
  if (!body || isKinematic_) return;
  const btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force:
      body->applyCentralForce(f);
      break;
    case ForceMode::Acceleration:
      body->applyCentralForce(f * mass_);
      break;
    case ForceMode::Impulse:
      body->applyCentralImpulse(f);
      break;
    case ForceMode::VelocityChange:
      body->applyCentralImpulse(f * mass_);
      break;
  }
  // Bullet does not wake a sleeping body when a force is applied, and a sleeping body would not
  // move.
  body->activate(true);
}

void Rigidbody::AddRelativeForce(const Vector3& localForce, ForceMode mode) {
  // Only the rotation is applied, so the object's scale does not change the strength of the force.
  AddForce(rotation() * localForce, mode);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
  btRigidBody* body = BodyOf(*this);
  if (!body || isKinematic_) return;
  const btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force:
      body->applyTorque(t);
      break;
    case ForceMode::Acceleration:
      // Inertia can differ from axis to axis, so a single factor such as the mass would not do
      // here.
      body->applyTorque(WorldInertiaTimes(*body, t));
      break;
    case ForceMode::Impulse:
      body->applyTorqueImpulse(t);
      break;
    case ForceMode::VelocityChange:
      body->applyTorqueImpulse(WorldInertiaTimes(*body, t));
      break;
  }
  body->activate(true);
}

void Rigidbody::AddRelativeTorque(const Vector3& localTorque, ForceMode mode) {
  AddTorque(rotation() * localTorque, mode);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& worldPoint, ForceMode mode) {
  btRigidBody* body = BodyOf(*this);
  if (!body || isKinematic_) return;
  if (auto* w = World::Current()) w->Flush();  // the centre of mass must be current
  const btVector3 f = ToBt(force);
  // The lever arm runs from the centre of mass in world axes. A force whose line misses that
  // centre also turns the body.
  const btVector3 rel = ToBt(worldPoint) - body->getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force:
      body->applyForce(f, rel);
      break;
    case ForceMode::Acceleration:
      body->applyForce(f * mass_, rel);
      break;
    case ForceMode::Impulse:
      body->applyImpulse(f, rel);
      break;
    case ForceMode::VelocityChange:
      body->applyImpulse(f * mass_, rel);
      break;
  }
  body->activate(true);
}

// Pushes at the point of the body nearest to the centre, so a large body is hit where it faces the
// blast and can be set spinning.
void Rigidbody::AddExplosionForce(float force, const Vector3& centre, float radius, float upwardsModifier,
                                  ForceMode mode) {
  auto* w = World::Current();
  if (!w || !BodyOf(*this) || isKinematic_) return;
  Vector3 point;
  if (!w->BodyClosestPoint(*this, centre, point)) point = worldCenterOfMass();
  const float d = glm::length(point - centre);
  // A radius of zero (or less) reaches everywhere with the full force.
  if (radius > 0 && d > radius) return;
  // The strength falls off linearly: at distance 4 with radius 10, a force of 500 arrives as 300.
  // At exactly the radius it is 0.
  const float falloff = radius > 0 ? 1.0f - d / radius : 1.0f;
  // Only the direction uses the lowered centre; distance and falloff keep the real one. With the
  // centre at the origin, a modifier of 2 and a point at (3, 0, 0), the push goes along (3, 2, 0).
  const Vector3 from = centre - Vector3(0, upwardsModifier, 0);
  Vector3 dir = point - from;
  if (glm::dot(dir, dir) < 1e-12f) dir = worldCenterOfMass() - from;  // the centre is on (or in) the body
  // The last resort is straight up. Without it normalize would divide by a length of zero when the
  // centre of mass coincides with the origin of the push too.
  if (glm::dot(dir, dir) < 1e-12f) dir = Vector3(0, 1, 0);
  dir = glm::normalize(dir);
  AddForceAtPosition(dir * (force * falloff), point, mode);
}

void Rigidbody::Sleep() {
  btRigidBody* body = BodyOf(*this);
  if (!body || isKinematic_) return;
  // The velocities are cleared first; otherwise the body would carry on with its old motion once
  // woken.
  body->setLinearVelocity(btVector3(0, 0, 0));
  body->setAngularVelocity(btVector3(0, 0, 0));
  body->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  if (btRigidBody* body = BodyOf(*this); body && !isKinematic_) body->activate(true);
}

bool Rigidbody::IsSleeping() const {
  const btRigidBody* body = BodyOf(*this);
  // A kinematic body reports false even after RestKinematicBodies has given it the sleeping state.
  return body && !isKinematic_ && body->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace engine
