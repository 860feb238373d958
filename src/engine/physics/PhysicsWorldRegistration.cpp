// Registration of colliders and bodies, and building the Bullet side from them: owners, compounds,
// centres of mass and inertia, and the flush that brings everything up to date.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Console.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorldDetail.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <string>

namespace engine::physics_detail {

// ---- Registration ---------------------------------------------------------------------------------------

int World::SlotOf(const Collider& c) const {
  const int s = c.slot_;
  // The slot kept in the component is trusted only when the record there points back at the same
  // collider; a stale or reused index gives -1. Callers take -1 to mean "not registered".
  return (s >= 0 && s < static_cast<int>(colliders_.size()) && colliders_[s].collider == &c) ? s : -1;
}

int World::SlotOf(const Rigidbody& rb) const {
  const int s = rb.slot_;
  return (s >= 0 && s < static_cast<int>(bodies_.size()) && bodies_[s].rb == &rb) ? s : -1;
}

void World::AddCollider(Collider& c) {
  MainThreadOnly();
  if (SlotOf(c) >= 0) return;
  int slot;
  if (!freeColliders_.empty()) {
    slot = freeColliders_.back();
    freeColliders_.pop_back();
    // A reused slot starts from a fresh record, so no shape, owner or ignore count of its former
    // collider carries over.
    colliders_[slot] = ColliderRecord{};
  } else {
    slot = static_cast<int>(colliders_.size());
    colliders_.emplace_back();
  }
  ColliderRecord& r = colliders_[slot];
  r.collider = &c;
  r.handle = c.GetHandle();
  // Slots are reused, so their order says nothing about age. The serial does, and RebuildBody
  // sorts a body's children by it.
  r.serial = nextSerial_++;
  r.isTrigger = c.isTrigger();
  r.layer = c.gameObject().layer();
  const std::uint64_t h = r.handle.Pack();
  // Ignored pairs outlive a removal from the world, so a collider that comes back has to count its
  // pairs again. IsIgnored skips its search when either count is 0, so a missed pair here would
  // let the two touch.
  for (const auto& [x, y] : ignored_)
    if (x == h || y == h) ++r.ignoreCount;
  c.slot_ = slot;
  dirty_ = true;
}

void World::RemoveCollider(Collider& c) {
  MainThreadOnly();
  const int slot = SlotOf(c);
  if (slot < 0) return;
  // Detach reads the record's owner, shape and object, so it has to run before the record is wiped
  // on the next lines.
  Detach(slot);
  ColliderRecord& r = colliders_[slot];
  r = ColliderRecord{};
  freeColliders_.push_back(slot);
  c.slot_ = -1;
  dirty_ = true;
}

void World::ColliderChanged(Collider& c) {
  const int slot = SlotOf(c);
  if (slot < 0) return;
  // Detach looks at the old isTrigger to know whether the collider sits in its body's trigger list
  // or among its solids. Reading the new flag first would leave the slot behind in the wrong list.
  Detach(slot);
  ColliderRecord& r = colliders_[slot];
  r.isTrigger = c.isTrigger();
  r.shapeDirty = true;
  r.refusalReported = false;
  dirty_ = true;
}

void World::ColliderDestroyed(Collider& c) {
  const std::uint64_t h = c.GetHandle().Pack();
  // The index moves on only past pairs that stay, because erasing shifts the next pair into place
  // i. Erasing in place also keeps the list sorted, which the binary searches in IsIgnored and
  // GetIgnore rely on.
  for (std::size_t i = 0; i < ignored_.size();) {
    auto [x, y] = ignored_[i];
    if (x != h && y != h) {
      ++i;
      continue;
    }
    const std::uint64_t partner = x == h ? y : x;
    // The partner may be out of the world, in which case no record matches and there is no count
    // to lower; AddCollider counts afresh if it returns.
    for (auto& r : colliders_)
      if (r.collider && r.handle.Pack() == partner && r.ignoreCount > 0) --r.ignoreCount;
    ignored_.erase(ignored_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void World::AddBody(Rigidbody& rb) {
  MainThreadOnly();
  if (SlotOf(rb) >= 0) return;
  int slot;
  if (!freeBodies_.empty()) {
    slot = freeBodies_.back();
    freeBodies_.pop_back();
    bodies_[slot] = BodyRecord{};
  } else {
    slot = static_cast<int>(bodies_.size());
    bodies_.emplace_back();
  }
  BodyRecord& b = bodies_[slot];
  b.rb = &rb;
  b.handle = rb.GetHandle();
  b.objectHandle = rb.gameObject().GetHandle();
  b.serial = nextSerial_++;
  b.compound = std::make_unique<btCompoundShape>(false, 0);
  btRigidBody::btRigidBodyConstructionInfo info(rb.mass_, nullptr, b.compound.get(), btVector3(1, 1, 1));
  info.m_friction = kFriction;
  info.m_linearDamping = 0;
  info.m_angularDamping = 0;
  info.m_linearSleepingThreshold = kSleepLinear;
  info.m_angularSleepingThreshold = kSleepAngular;
  b.body = std::make_unique<btRigidBody>(info);
  b.body->setUserIndex(slot);
  b.body->setUserIndex2(static_cast<int>(ObjectKind::Body));
  b.body->setUserPointer(PackedPointer(b.handle));
  b.kinematic = rb.isKinematic_;
  // RemoveBody saved these velocities in the component, so a dynamic body that is taken out and
  // added again keeps its motion.
  if (!rb.isKinematic_) {
    b.body->setLinearVelocity(ToBt(rb.velocity_));
    b.body->setAngularVelocity(ToBt(rb.angularVelocity_));
  }
  rb.slot_ = slot;
  b.compoundDirty = true;
  // A collider at or below this object may so far belong to a body higher up or to none, so the
  // next flush resolves every owner again.
  allOwnersDirty_ = true;
  dirty_ = true;
}

void World::RemoveBody(Rigidbody& rb) {
  MainThreadOnly();
  const int slot = SlotOf(rb);
  if (slot < 0) return;
  BodyRecord& b = bodies_[slot];
  // The velocities have to be read before the record is reset below, since that destroys the
  // Bullet body.
  rb.velocity_ = FromBt(b.body->getLinearVelocity());
  rb.angularVelocity_ = FromBt(b.body->getAngularVelocity());
  RemoveBodyFromWorld(b);
  // The shapes stay with their collider records and only the link to the body is cut. The next
  // flush attaches each one to the next body above it, or as a static object when there is none.
  for (int s : b.solids) {
    ColliderRecord& r = colliders_[s];
    r.attached = false;
    r.childIndex = -1;
    r.body = -1;
  }
  for (int s : b.triggers) {
    ColliderRecord& r = colliders_[s];
    // A trigger is a world object of its own even when it follows a body. It is taken out here so
    // that Attach can set its activation state and owner anew.
    if (r.object && r.attached) world_->removeCollisionObject(r.object.get());
    r.attached = false;
    r.body = -1;
  }
  b = BodyRecord{};
  freeBodies_.push_back(slot);
  rb.slot_ = -1;
  allOwnersDirty_ = true;
  dirty_ = true;
}

void World::BodySettingsChanged(Rigidbody& rb) {
  const int slot = SlotOf(rb);
  if (slot < 0) return;
  BodyRecord& b = bodies_[slot];
  // The record still holds the mode last applied, so this test has to come before ApplySettings,
  // which overwrites it.
  if (rb.isKinematic_ != b.kinematic) {
    // Either way the body starts the new mode at rest. It is added to the world again at the next flush:
    // the pairs it takes part in change with the mode.
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
    b.body->clearForces();
    b.compoundDirty = true;
    dirty_ = true;
  }
  // Mass, gravity and freeze flags take effect at once (impulses added right after count with them).
  ApplySettings(b);
}

void World::BodyCentreChanged(Rigidbody& rb) {
  const int slot = SlotOf(rb);
  if (slot < 0) return;
  // The centre of mass is the body's frame: rebuilt at the next flush.
  bodies_[slot].compoundDirty = true;
  dirty_ = true;
}

// A body set to roll freely unless told otherwise (a car's box, a crate) keeps 0; a ball, a rock or a
// loose wheel (only spheres) gets the resistance that brings it to rest.
float World::RollingFrictionOf(const BodyRecord& b) const {
  // A negative value means "not set" and selects the default by shape; 0 is a real choice and is
  // kept.
  const float own = b.rb->rollingFriction();
  if (own >= 0) return own;
  if (b.solids.empty()) return 0;
  for (int s : b.solids)
    if (colliders_[s].kind != ShapeKind::Sphere) return 0;
  return Rigidbody::kRoundRollingFriction;
}

void World::ApplySettings(BodyRecord& b) {
  const Rigidbody& rb = *b.rb;
  btRigidBody& body = *b.body;
  b.kinematic = rb.isKinematic_;
  if (rb.isKinematic_) {
    // Bullet treats zero mass as infinitely heavy, so contacts and forces cannot push a kinematic
    // body.
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // Awake until it has stood still for a while (see RestKinematicBodies).
    body.forceActivationState(ACTIVE_TAG);
    b.stillFor = 0;
  } else {
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    // The inertia is stored for 1 kg, so a change of mass needs just this product and no rebuild:
    // 0.4 per kg at 5 kg gives 2.
    body.setMassProps(rb.mass_, b.inertiaPerKg * rb.mass_);
    // Bullet's plain state setter does not leave DISABLE_DEACTIVATION, so activate alone would not
    // clear it; the state has to be forced.
    if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
    body.activate(true);
  }
  body.updateInertiaTensor();
  if (rb.useGravity_ && !rb.isKinematic_) {
    // Bullet hands the world's gravity to dynamic bodies as they are added unless this flag is
    // set. Without the flag in the other branch, the zero gravity would be lost at the next
    // AddBodyToWorld.
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(world_->getGravity());
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  // Bits 2, 4 and 8 freeze movement along x, y and z; 16, 32 and 64 freeze turning about them. A
  // value of 66 (2 + 64) gives the linear factor (0, 1, 1) and the angular factor (1, 1, 0).
  const int c = static_cast<int>(rb.constraints_);
  const btVector3 linear(c & 2 ? 0 : 1, c & 4 ? 0 : 1, c & 8 ? 0 : 1);
  body.setLinearFactor(linear);
  body.setAngularFactor(btVector3(c & 16 ? 0 : 1, c & 32 ? 0 : 1, c & 64 ? 0 : 1));
  b.rolling = RollingFrictionOf(b);
  // The factor scales what is added to the velocity later, so speed the body already has along a
  // frozen axis is cleared here.
  body.setLinearVelocity(body.getLinearVelocity() * linear);
}

int World::ResolveOwner(const Collider& c) const {
  for (Transform* t = &c.transform(); t; t = t->parent()) {
    // The search starts at the collider's own object and the nearest registered body wins. A
    // Rigidbody that is not registered is passed over, so its colliders go to the next body above.
    if (auto* rb = t->gameObject().GetComponent<Rigidbody>(); rb && SlotOf(*rb) >= 0) return rb->slot_;
  }
  return -1;
}

// ---- Building ------------------------------------------------------------------------------------------

void World::Detach(int slot) {
  // The record keeps its owner and shape, so Attach can put the collider back without resolving or
  // building anything.
  ColliderRecord& r = colliders_[slot];
  if (r.body >= 0) {
    BodyRecord& b = bodies_[r.body];
    if (r.isTrigger) {
      std::erase(b.triggers, slot);
    } else if (r.attached) {
      // The body leaves the world before its shape changes, and its joints go with it. RebuildBody
      // brings it back at the next flush, since compoundDirty is set below.
      RemoveBodyFromWorld(b);
      if (r.shape) b.compound->removeChildShape(r.shape.get());
      if (b.direct) {
        b.body->setCollisionShape(b.compound.get());  // the shape may go away before the rebuild
        b.direct = false;
      }
      std::erase(b.solids, slot);
      b.compoundDirty = true;
      dirty_ = true;
    }
  }
  if (r.object && r.attached) {
    world_->removeCollisionObject(r.object.get());
    if (r.kind == ShapeKind::ConcaveMesh) MeshesChanged();
  }
  r.attached = false;
  r.childIndex = -1;
}

void World::Attach(int slot) {
  ColliderRecord& r = colliders_[slot];
  if (r.attached || !r.shape) return;
  // A solid collider of a body gets no world object here. It is only listed, and the body loop of
  // Flush, which runs after the collider loop, builds it into the body's shape.
  if (r.body >= 0 && !r.isTrigger) {
    BodyRecord& b = bodies_[r.body];
    RemoveBodyFromWorld(b);
    b.solids.push_back(slot);
    b.compoundDirty = true;
    r.attached = true;
    return;
  }
  if (r.body >= 0) bodies_[r.body].triggers.push_back(slot);
  if (!r.object) r.object = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *r.object;
  o.setCollisionShape(r.shape.get());
  o.setUserIndex(slot);
  o.setUserIndex2(static_cast<int>(r.isTrigger ? ObjectKind::Trigger : ObjectKind::Static));
  o.setUserPointer(PackedPointer(r.handle));
  o.setFriction(kFriction);
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  // Overlaps with a trigger are still detected, but they push nothing.
  if (r.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  o.setWorldTransform(ColliderWorldFromTransform(r));
  // Static things sleep (sleeping bodies next to them are then left alone); a trigger that moves with a
  // body stays awake so that it notices sleeping things it reaches.
  o.forceActivationState(r.body >= 0 ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  world_->addCollisionObject(&o, r.isTrigger ? kGroupTrigger : kGroupStatic, kGroupAll);
  if (r.kind == ShapeKind::ConcaveMesh) MeshesChanged();
  r.attached = true;
  r.syncedVersion = r.collider->transform().version();
}

void World::RemoveBodyFromWorld(BodyRecord& b) {
  // Joints go first: a Bullet constraint refers to its bodies and must not stay in the world
  // without them.
  DropJointsOf(b);
  if (b.inWorld) {
    world_->removeRigidBody(b.body.get());
    b.inWorld = false;
  }
}

void World::AddBodyToWorld(BodyRecord& b) {
  if (b.inWorld) return;
  world_->addRigidBody(b.body.get(), kGroupBody, kGroupAll);
  // Bullet puts a body without mass to sleep as it is added; a kinematic one starts awake, so that it
  // finds what it already touches.
  if (b.kinematic) {
    b.body->forceActivationState(ACTIVE_TAG);
    b.stillFor = 0;
  }
  b.inWorld = true;
}

void World::RebuildBody(int slot) {
  BodyRecord& b = bodies_[slot];
  Rigidbody& rb = *b.rb;
  // The body is out of the world for the whole rebuild, because its shape, mass, centre and
  // collision flags all change below.
  RemoveBodyFromWorld(b);
  while (b.compound->getNumChildShapes() > 0)
    b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
  // Solids are listed in the order they were attached, which changes as colliders come and go.
  // Sorting by serial gives the same child order, and so the same rounding in the sums, for the
  // same set of colliders.
  std::sort(b.solids.begin(), b.solids.end(),
            [this](int x, int y) { return colliders_[x].serial < colliders_[y].serial; });

  const btTransform objectWorld = ObjectWorld(b);
  const btTransform toObject = objectWorld.inverse();
  // Mass spread by volume (uniform density) over the solid children.
  float totalVolume = 0;
  // The tiny minimum keeps the total above zero when a shape has no volume, so the shares below
  // can be divided. Volumes 3 and 1 give shares 0.75 and 0.25; with centres at x = 0 and x = 4 the
  // body's centre lies at x = 1.
  for (int s : b.solids) totalVolume += std::max(colliders_[s].volume, 1e-9f);
  btVector3 centre(0, 0, 0);
  for (int s : b.solids) {
    ColliderRecord& r = colliders_[s];
    r.inObject = toObject * ColliderWorldFromTransform(r);
    const btScalar share = std::max(r.volume, 1e-9f) / totalVolume;
    centre += (r.inObject * r.massCentre) * share;
  }
  b.computedCentre = centre;
  // The computed centre is stored before a custom one replaces it. The inertia below is then taken
  // about the centre actually in use.
  if (rb.customCenterOfMass_) centre = ToBt(rb.centerOfMass_);

  // Inertia of 1 kg about the centre of mass, in the object frame; its principal axes orient the body.
  btMatrix3x3 tensor;
  tensor.setValue(0, 0, 0, 0, 0, 0, 0, 0, 0);
  if (b.solids.empty()) {
    tensor.setIdentity();
  } else {
    for (int s : b.solids) {
      ColliderRecord& r = colliders_[s];
      const btScalar m = std::max(r.volume, 1e-9f) / totalVolume;
      btVector3 local;
      r.shape->calculateLocalInertia(m, local);
      const btMatrix3x3& rot = r.inObject.getBasis();
      btMatrix3x3 diag;
      diag.setValue(local.x(), 0, 0, 0, local.y(), 0, 0, 0, local.z());
      // Turns the child's diagonal inertia from its own axes into the object's, so that the parts
      // can be added.
      btMatrix3x3 part = rot * diag * rot.transpose();
      const btVector3 dvec = r.inObject * r.massCentre - centre;
      const btScalar d2 = dvec.length2();
      btMatrix3x3 shift;
      // Parallel axis rule: a child away from the body's centre adds its mass times the squared
      // distance from each axis. A share of 0.5 lying 2 m along x adds 0 about x and 4 * 0.5 = 2
      // about y and z.
      shift.setValue(d2 - dvec.x() * dvec.x(), -dvec.x() * dvec.y(), -dvec.x() * dvec.z(),  //
                     -dvec.y() * dvec.x(), d2 - dvec.y() * dvec.y(), -dvec.y() * dvec.z(),  //
                     -dvec.z() * dvec.x(), -dvec.z() * dvec.y(), d2 - dvec.z() * dvec.z());
      for (int i = 0; i < 3; ++i) {
        part[i] += shift[i] * m;
        tensor[i] += part[i];
      }
    }
  }
  btMatrix3x3 axes;
  axes.setIdentity();
  // Bullet keeps inertia as three numbers along the body's own axes. This leaves the principal
  // moments on the tensor's diagonal and their directions in the columns of axes.
  tensor.diagonalize(axes, btScalar(1e-9), 32);
  // A mirrored set of axes is not a rotation and has no matching quaternion. Flipping the third
  // one repairs that without changing its moment, which is the same for both directions of an
  // axis.
  if (axes.determinant() < 0) {
    for (int i = 0; i < 3; ++i) axes[i][2] = -axes[i][2];
  }
  // Bullet reads a zero moment as an axis that cannot turn, so each moment is kept slightly above
  // zero.
  const btScalar floor = btScalar(1e-6);
  b.inertiaPerKg =
      btVector3(std::max(tensor[0][0], floor), std::max(tensor[1][1], floor), std::max(tensor[2][2], floor));
  btQuaternion axesRotation;
  axes.getRotation(axesRotation);
  axesRotation.normalize();
  b.bodyFromObject = btTransform(axesRotation, centre);

  const btTransform toBody = b.bodyFromObject.inverse();
  // A single solid can serve as the body's shape when its frame coincides with the body's. A
  // custom centre away from the shape's origin breaks that, and the compound then carries the
  // offset.
  b.direct = b.solids.size() == 1 &&
             SameTransform(toBody * colliders_[b.solids[0]].inObject, btTransform::getIdentity());
  if (b.direct) {
    // Cheaper in every pair test, and Bullet's compound pair algorithms allocate when pairs form.
    colliders_[b.solids[0]].childIndex = 0;
    b.body->setCollisionShape(colliders_[b.solids[0]].shape.get());
  } else {
    for (std::size_t i = 0; i < b.solids.size(); ++i) {
      ColliderRecord& r = colliders_[b.solids[i]];
      b.compound->addChildShape(toBody * r.inObject, r.shape.get());
      r.childIndex = static_cast<int>(i);
    }
    b.body->setCollisionShape(b.compound.get());
  }

  // Fast bodies sweep a sphere inside themselves when a step moves them more than about half their
  // thinnest size, so that they do not pass through thin walls.
  if (!b.solids.empty()) {
    btVector3 lo, hi;
    b.body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 half = (hi - lo) * btScalar(0.5);
    // This is half the thinnest extent. Half extents of 0.05, 0.5 and 1 give 0.05, so the sweep
    // starts at 0.025 m per step with a sphere of radius 0.04. The minimum of 0.01 keeps the
    // threshold from reaching 0, which would turn the sweep off.
    const btScalar thinnest = std::max(std::min({half.x(), half.y(), half.z()}), btScalar(0.01));
    b.body->setCcdMotionThreshold(thinnest * btScalar(0.5));
    b.body->setCcdSweptSphereRadius(thinnest * btScalar(0.8));
  } else {
    b.body->setCcdMotionThreshold(0);
  }

  // The object's pose was read before the body frame changed, so a new centre of mass moves
  // Bullet's body and leaves the object where it is.
  const btTransform pose = objectWorld * b.bodyFromObject;
  b.body->setWorldTransform(pose);
  // Bullet also keeps an interpolation pose and derives a kinematic body's velocity from the
  // difference. Left at the old value, the shift of the frame would count as motion.
  b.body->setInterpolationWorldTransform(pose);
  b.body->setInterpolationLinearVelocity(b.body->getLinearVelocity());
  b.body->setInterpolationAngularVelocity(b.body->getAngularVelocity());
  // This needs the solids and inertiaPerKg from above, and it has to precede AddBodyToWorld,
  // because Bullet looks at the static, kinematic and gravity flags as a body is added.
  ApplySettings(b);
  b.layers = 0;
  // One bit for each layer among the solids: layers 0 and 3 give 1 + 8 = 9.
  for (int s : b.solids) b.layers |= 1u << colliders_[s].layer;
  b.compoundDirty = false;
  AddBodyToWorld(b);
  b.syncedVersion = rb.transform().version();
  for (int s : b.solids) colliders_[s].syncedVersion = colliders_[s].collider->transform().version();
}

void World::Flush() {
  // The order below matters: colliders find their owners and shapes, then bodies are built from
  // them, and joints come last because they need both bodies in the world with their final frames.
  if (!dirty_) return;
  dirty_ = false;
  if (allOwnersDirty_) {
    for (auto& r : colliders_)
      if (r.collider) r.ownerDirty = true;
    allOwnersDirty_ = false;
  }
  for (int slot = 0; slot < static_cast<int>(colliders_.size()); ++slot) {
    ColliderRecord& r = colliders_[slot];
    if (!r.collider) continue;
    if (r.ownerDirty) {
      r.ownerDirty = false;
      const int owner = ResolveOwner(*r.collider);
      if (owner != r.body) {
        // Detach works on the old owner, so it runs before the new one is stored.
        Detach(slot);
        r.body = owner;
        r.refusalReported = false;
      }
    }
    if (r.shapeDirty) {
      // The old shape has to be out of the body or the world before BuildShape deals with the
      // record.
      Detach(slot);
      BuildShape(slot);
      r.shapeDirty = false;
    }
    // A concave mesh is accepted as a static collider or a trigger, but not as a solid part of a
    // body.
    r.refused = r.kind == ShapeKind::ConcaveMesh && r.body >= 0 && !r.isTrigger;
    if (r.refused) {
      Detach(slot);
      // Reported once; a changed collider or a new owner clears the mark, so a fresh mistake is
      // reported again.
      if (!r.refusalReported) {
        r.refusalReported = true;
        Console::Error(
            "MeshCollider on " + ObjectName(*r.collider) +
                ": a concave mesh collider cannot be part of a Rigidbody; set convex = true or remove the "
                "Rigidbody above it (the collider is ignored meanwhile)",
            r.handle);
      }
      continue;
    }
    if (!r.attached) Attach(slot);
  }
  for (int slot = 0; slot < static_cast<int>(bodies_.size()); ++slot) {
    BodyRecord& b = bodies_[slot];
    // Freed slots have no Rigidbody and are skipped. A body that was taken out of the world is
    // rebuilt even when its shapes are unchanged.
    if (b.rb && (b.compoundDirty || !b.inWorld)) RebuildBody(slot);
  }
  BuildJoints();
  // Rebuilding can itself mark things (settings applied); nothing is left for a second pass.
  dirty_ = false;
}

void World::RefreshObject(int slot) {
  ColliderRecord& r = colliders_[slot];
  if (!r.attached) return;
  if (r.object) {
    world_->removeCollisionObject(r.object.get());
    world_->addCollisionObject(r.object.get(), r.isTrigger ? kGroupTrigger : kGroupStatic, kGroupAll);
  } else if (r.body >= 0) {
    BodyRecord& b = bodies_[r.body];
    if (b.inWorld) {
      // Leaving the world drops the body's pairs, and adding it finds them again under the current
      // rules. Its joints are dropped too; that marks the world dirty, so the next flush builds
      // them again.
      RemoveBodyFromWorld(b);
      AddBodyToWorld(b);
      // What it may touch changed: a body asleep on something it now ignores falls through.
      if (!b.kinematic) b.body->activate(true);
    }
  }
}

void World::RefreshAllPairs() {
  // Pending changes go in first, so that the loops below work on current bodies and colliders.
  Flush();
  for (auto& b : bodies_)
    if (b.rb && b.inWorld) {
      RemoveBodyFromWorld(b);
      AddBodyToWorld(b);
      if (!b.kinematic) b.body->activate(true);
    }
  for (int s = 0; s < static_cast<int>(colliders_.size()); ++s)
    if (colliders_[s].collider && colliders_[s].object) RefreshObject(s);
}

}  // namespace engine::physics_detail
