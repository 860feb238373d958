// One physics step: pending moves, drag, Bullet's step, the poses written back, then the contacts
// gathered and their callbacks delivered.
#include "engine/physics/PhysicsWorld.h"

#include "engine/physics/PhysicsWorldDetail.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <limits>

namespace engine::physics_detail {

// ---- The step ------------------------------------------------------------------------------------------

void World::ApplyDrag(float dt) {
  for (auto& b : bodies_) {
    if (!b.rb || !b.inWorld || b.kinematic || !b.body->isActive()) continue;
    const btScalar k = btScalar(1) / (btScalar(1) + dt * b.rb->drag_);
    const btScalar ka = btScalar(1) / (btScalar(1) + dt * b.rb->angularDrag_);
    if (k == 1 && ka == 1) continue;
    // The forces of this step (gravity included) are damped too, as if the damping followed them.
    btRigidBody& body = *b.body;
    const btVector3 force = body.getTotalForce() * k, torque = body.getTotalTorque() * ka;
    body.clearForces();
    body.applyCentralForce(force);
    body.applyTorque(torque);
    body.setLinearVelocity(body.getLinearVelocity() * k);
    body.setAngularVelocity(body.getAngularVelocity() * ka);
  }
}

// Bullet keeps a kinematic body awake for good (it has no velocity to judge by), and an awake kinematic
// body wakes everything it touches every step. One whose pose nobody set for a while sleeps instead;
// setting its pose wakes it and what it touches.
void World::RestKinematicBodies(float dt) {
  for (auto& b : bodies_) {
    if (!b.rb || !b.inWorld || !b.kinematic || b.body->getActivationState() != ACTIVE_TAG) continue;
    b.stillFor += dt;
    if (b.stillFor >= kKinematicSleepAfter) b.body->setActivationState(ISLAND_SLEEPING);
  }
}

// Debris that left the level (a rock thrown over the edge) would otherwise fall for the rest of the run.
void World::ParkFallenBodies() {
  if (!(killFloor_ > -std::numeric_limits<float>::infinity())) return;
  for (auto& b : bodies_) {
    if (!b.rb || !b.inWorld || b.kinematic || !b.body->isActive()) continue;
    if (b.body->getCenterOfMassPosition().y() >= killFloor_) continue;
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
    b.body->clearForces();
    b.body->setActivationState(ISLAND_SLEEPING);
  }
}

// Rolling resistance: a body's contacts hold back its turning (rolling and spinning on the spot alike)
// with an angular impulse of up to its arm times the normal impulse they carried this step. Bullet's own
// rolling friction caps that impulse at the arm itself, which leaves anything heavier than a few
// kilograms rolling; this is what brings a loose wheel or a rock to rest, so that it can fall asleep.
void World::ApplyRollingResistance() {
  const int manifolds = dispatcher_->getNumManifolds();
  bool any = false;
  auto add = [&](const btCollisionObject* o, btScalar impulse) {
    if (o->getUserIndex2() != static_cast<int>(ObjectKind::Body)) return;
    const int slot = o->getUserIndex();
    if (slot < 0 || slot >= static_cast<int>(bodies_.size())) return;
    BodyRecord& b = bodies_[slot];
    if (!b.rb || b.kinematic || !(b.rolling > 0)) return;
    b.rollingImpulse += static_cast<float>(impulse);
    any = true;
  };
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    btScalar impulse = 0;
    for (int j = 0; j < m->getNumContacts(); ++j) impulse += m->getContactPoint(j).getAppliedImpulse();
    if (!(impulse > 0)) continue;
    add(m->getBody0(), impulse);
    add(m->getBody1(), impulse);
  }
  if (!any) return;
  for (auto& b : bodies_) {
    if (!(b.rollingImpulse > 0)) continue;
    const float budget = b.rolling * b.rollingImpulse;
    b.rollingImpulse = 0;
    btRigidBody& body = *b.body;
    const btVector3 w = body.getAngularVelocity();
    const btScalar speed = w.length();
    if (!(speed > 0)) continue;
    // Angular momentum along the turning axis; the impulse takes off up to all of it.
    const btMatrix3x3& r = body.getWorldTransform().getBasis();
    const btVector3 inv = body.getInvInertiaDiagLocal();
    const btVector3 local = r.transpose() * w;
    btScalar momentum = 0;
    for (int a = 0; a < 3; ++a)
      if (inv[a] > 0) momentum += local[a] * local[a] / inv[a];
    momentum /= speed;
    if (!(momentum > 0)) continue;
    body.setAngularVelocity(w * std::max(btScalar(0), btScalar(1) - budget / momentum));
  }
}

void World::Step(float dt) {
  MainThreadOnly();
  SyncTransforms();
  for (auto& b : bodies_) {
    if (!b.rb || (!b.hasMovePosition && !b.hasMoveRotation)) continue;
    const Vector3 p = b.movePosition;
    const Quaternion q = b.moveRotation;
    const bool hp = b.hasMovePosition, hq = b.hasMoveRotation;
    b.hasMovePosition = b.hasMoveRotation = false;
    SetBodyPose(*b.rb, hp ? &p : nullptr, hq ? &q : nullptr);
  }
  RestKinematicBodies(dt);
  for (auto& b : bodies_) {
    if (!b.rb || !b.inWorld) continue;
    b.preStepVelocity = b.kinematic ? btVector3(0, 0, 0) : b.body->getLinearVelocity();
    b.wasActive = b.body->isActive();
  }
  world_->stepSimulation(dt, 0, dt);
  ApplyRollingResistance();
  WriteBack();
  ParkFallenBodies();
  GatherContacts();
  BuildEvents();
  ++stepCount_;
  Deliver();
}

}  // namespace engine::physics_detail
