// Joints in the Bullet world: a constraint lives only while both its bodies are in the world. It is taken
// out before either body leaves (disabled, destroyed, rebuilt) and built again at the end of the next
// flush from frames kept in the objects' own spaces, so a rebuilt body (new centre of mass, kinematic
// switch) keeps its joint and a destroyed one never leaves a constraint pointing at it.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Console.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorldDetail.h"
#include "engine/physics/Rigidbody.h"

#include <cmath>

namespace engine::physics_detail {

namespace {

constexpr btScalar kDegrees = btScalar(3.14159265358979323846 / 180.0);
constexpr int kJointSolverIterations = 20;

// A frame whose first axis is `axis` (the cone-twist joint twists about its first axis).
btMatrix3x3 BasisAlong(btVector3 axis) {
  if (axis.length2() < btScalar(1e-12)) axis = btVector3(0, 1, 0);
  axis.normalize();
  const btVector3 helper = std::abs(axis.y()) < btScalar(0.9) ? btVector3(0, 1, 0) : btVector3(1, 0, 0);
  const btVector3 third = axis.cross(helper).normalized();
  const btVector3 second = third.cross(axis);
  return btMatrix3x3(axis.x(), second.x(), third.x(), axis.y(), second.y(), third.y(), axis.z(), second.z(),
                     third.z());
}

}  // namespace

void World::AddJoint(Joint& j) {
  MainThreadOnly();
  const int s = j.slot_;
  if (s >= 0 && s < static_cast<int>(joints_.size()) && joints_[s].joint == &j) return;
  int slot = -1;
  for (int i = 0; i < static_cast<int>(joints_.size()); ++i)
    if (!joints_[i].joint) {
      slot = i;
      break;
    }
  if (slot < 0) {
    slot = static_cast<int>(joints_.size());
    joints_.emplace_back();
  }
  JointRecord& r = joints_[slot];
  r = JointRecord{};
  r.joint = &j;
  r.handle = j.GetHandle();
  j.slot_ = slot;
  dirty_ = true;
}

void World::RemoveJoint(Joint& j) {
  MainThreadOnly();
  const int s = j.slot_;
  if (s < 0 || s >= static_cast<int>(joints_.size()) || joints_[s].joint != &j) return;
  DropJoint(joints_[s]);
  joints_[s] = JointRecord{};
  j.slot_ = -1;
}

bool World::JointConnected(const Joint& j) const {
  const int s = j.slot_;
  return s >= 0 && s < static_cast<int>(joints_.size()) && joints_[s].joint == &j &&
         joints_[s].constraint != nullptr;
}

int World::jointCount() const {
  int n = 0;
  for (const auto& r : joints_) n += r.constraint != nullptr;
  return n;
}

void World::DropJoint(JointRecord& r) {
  if (!r.constraint) return;
  world_->removeConstraint(r.constraint.get());
  r.constraint.reset();
  r.bodyA = r.bodyB = -1;
  dirty_ = true;  // built again at the next flush when both bodies are back
}

void World::DropJointsOf(const BodyRecord& b) {
  for (auto& r : joints_) {
    if (!r.constraint) continue;
    if (&bodies_[r.bodyA] == &b || (r.bodyB >= 0 && &bodies_[r.bodyB] == &b)) DropJoint(r);
  }
}

void World::ForgetJoints() {
  for (auto& r : joints_) {
    if (r.constraint) world_->removeConstraint(r.constraint.get());
    r.constraint.reset();
    if (r.joint) r.joint->slot_ = -1;
  }
  joints_.clear();
}

void World::BuildJoints() {
  for (auto& r : joints_)
    if (r.joint && !r.constraint && !r.orphaned) BuildJoint(r);
}

void World::BuildJoint(JointRecord& r) {
  Joint& j = *r.joint;
  auto refuse = [&r, &j](const std::string& why) {
    if (r.reported) return;
    r.reported = true;
    Console::Error("Joint on '" + j.gameObject().name() + "': " + why + " (the joint holds nothing meanwhile)",
                   r.handle);
  };
  Rigidbody* own = j.gameObject().GetComponent<Rigidbody>();
  if (!own) {
    if (r.framesSet) {
      r.orphaned = true;  // its own body was destroyed: the joint goes with it
      return;
    }
    return refuse("its object has no Rigidbody; add one to the object carrying the joint");
  }
  const int a = SlotOf(*own);
  if (a < 0 || !bodies_[a].inWorld) return;  // the body is disabled: wait for it
  const Handle connectedHandle = j.connectedBody.GetHandle();
  Rigidbody* other = j.connectedBody.Get();
  if (!connectedHandle.IsNull() && !other) {
    r.orphaned = true;  // the connected body was destroyed: the joint goes with it
    return;
  }
  if (other == own) return refuse("connectedBody is its own Rigidbody; name another body or leave it empty");
  int b = -1;
  if (other) {
    b = SlotOf(*other);
    if (b < 0 || !bodies_[b].inWorld) return;
  }

  if (!r.framesSet || r.bodyHandle != own->GetHandle() || r.connectedHandle != connectedHandle) {
    // The rest pose: the joint's frame where the bodies are now.
    const Transform& t = j.transform();
    const btTransform frame(BasisAlong(ToBt(t.TransformDirection(j.axis))), ToBt(t.TransformPoint(j.anchor)));
    r.frameInA = ObjectWorld(bodies_[a]).inverse() * frame;
    btTransform connectedFrame = frame;
    if (other) {
      if (!j.autoConfigureConnectedAnchor)
        connectedFrame.setOrigin(ToBt(other->transform().TransformPoint(j.connectedAnchor)));
      r.frameInB = ObjectWorld(bodies_[b]).inverse() * connectedFrame;
    } else {
      if (!j.autoConfigureConnectedAnchor) connectedFrame.setOrigin(ToBt(j.connectedAnchor));
      r.frameInB = connectedFrame;
    }
    r.bodyHandle = own->GetHandle();
    r.connectedHandle = connectedHandle;
    r.framesSet = true;
  }

  // Bullet's bodies sit at their centre of mass, turned to their principal axes.
  btRigidBody& bodyA = *bodies_[a].body;
  const btTransform inA = bodies_[a].bodyFromObject.inverse() * r.frameInA;
  const btTransform inB = b >= 0 ? bodies_[b].bodyFromObject.inverse() * r.frameInB : r.frameInB;
  if (j.jointType == JointType::ConeTwist) {
    std::unique_ptr<btConeTwistConstraint> c;
    if (b >= 0) {
      c = std::make_unique<btConeTwistConstraint>(bodyA, *bodies_[b].body, inA, inB);
    } else {
      c = std::make_unique<btConeTwistConstraint>(bodyA, inA);
      c->setFrames(inA, inB);
    }
    c->setLimit(j.swingLimit1 * kDegrees, j.swingLimit2 * kDegrees, j.twistLimit * kDegrees);
    r.constraint = std::move(c);
  } else {
    std::unique_ptr<btPoint2PointConstraint> c;
    if (b >= 0) {
      c = std::make_unique<btPoint2PointConstraint>(bodyA, *bodies_[b].body, inA.getOrigin(), inB.getOrigin());
    } else {
      c = std::make_unique<btPoint2PointConstraint>(bodyA, inA.getOrigin());
      c->setPivotB(inB.getOrigin());
    }
    r.constraint = std::move(c);
  }
  // Limbs pulled along by a hard knock need more passes than a resting contact to stay together.
  r.constraint->setOverrideNumSolverIterations(kJointSolverIterations);
  world_->addConstraint(r.constraint.get(), !j.enableCollision);
  r.bodyA = a;
  r.bodyB = b;
}

}  // namespace engine::physics_detail
