// One physics step: pending moves, drag, Bullet's step, the poses written back, then the contacts
// gathered and their callbacks delivered.
#include "engine/physics/PhysicsWorld.h"

#include "engine/physics/PhysicsWorldDetail.h"
#include "engine/physics/Rigidbody.h"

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
  WriteBack();
  GatherContacts();
  BuildEvents();
  ++stepCount_;
  Deliver();
}

}  // namespace engine::physics_detail
