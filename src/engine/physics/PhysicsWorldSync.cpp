// Poses between the scene and Bullet: transforms moved by the game go to Bullet before a step (and
// before queries), simulated poses come back after it.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorldDetail.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics_detail {

// Keeps scene transforms and Bullet poses in agreement. SyncTransforms pushes what the game moved,
// WriteBack brings simulated poses back, and SetBodyPose changes both sides at once. A transform's
// version number, remembered at each exchange, tells a new move from one already handled. A body's
// frame can differ from its object's, so poses are multiplied by bodyFromObject on the way in and
// by its inverse on the way out.
btTransform World::ObjectWorld(const BodyRecord& b) const {
  const Transform& t = b.rb->transform();
  btQuaternion q = ToBt(t.rotation());
  q.normalize();
  return btTransform(q, ToBt(t.position()));
}

// Only the centre goes through TransformPoint and so picks up the scale; the pose carries none, as
// the shape has it baked in. A centre of (1, 0, 0) on an unrotated object scaled by 2 lies 2 units
// from its origin.
btTransform World::ColliderWorldFromTransform(const ColliderRecord& r) const {
  const Transform& t = r.collider->transform();
  btQuaternion q = ToBt(t.rotation());
  q.normalize();
  return btTransform(q, ToBt(t.TransformPoint(r.localCenter)));
}

// Prefers the pose Bullet holds: the collider's own object, then its body, with the child's offset
// if the body is a compound. An unattached collider, or a child index the compound does not have
// yet, falls back to the transform.
btTransform World::ColliderWorld(const ColliderRecord& r) const {
  if (r.object && r.attached) return r.object->getWorldTransform();
  if (r.body >= 0 && r.attached && r.childIndex >= 0) {
    const BodyRecord& b = bodies_[r.body];
    if (b.direct) return b.body->getWorldTransform();
    if (r.childIndex < b.compound->getNumChildShapes())
      return b.body->getWorldTransform() * b.compound->getChildTransform(r.childIndex);
  }
  return ColliderWorldFromTransform(r);
}

// ---- Transform sync ------------------------------------------------------------------------------------

void World::SetBodyPose(Rigidbody& rb, const Vector3* position, const Quaternion* rotation) {
  // The transform is written first because ObjectWorld reads the new pose from it; a null argument
  // leaves that half as it was.
  Transform& t = rb.transform();
  if (position && rotation)
    t.SetPositionAndRotation(*position, *rotation);
  else if (position)
    t.SetPosition(*position);
  else if (rotation)
    t.SetRotation(*rotation);
  const int slot = SlotOf(rb);
  if (slot < 0) return;
  BodyRecord& b = bodies_[slot];
  if (!b.inWorld) return;  // placed from the transform when built
  const btTransform pose = ObjectWorld(b) * b.bodyFromObject;
  b.body->setWorldTransform(pose);
  // Setting both poses alike makes this a jump, with no motion from the old pose for Bullet to
  // derive.
  b.body->setInterpolationWorldTransform(pose);
  Moved(b);
  world_->updateSingleAabb(b.body.get());
  // Without this, the next SyncTransforms would take the move for a new one and push it again.
  b.syncedVersion = t.version();
}

void World::Moved(BodyRecord& b) {
  b.body->activate(true);  // forced: Bullet leaves kinematic bodies alone otherwise
  b.stillFor = 0;
}

Vector3 World::ObjectPosition(const BodyRecord& b) const {
  if (!b.inWorld) return b.rb->transform().position();
  return FromBt((b.body->getWorldTransform() * b.bodyFromObject.inverse()).getOrigin());
}

Quaternion World::ObjectRotation(const BodyRecord& b) const {
  if (!b.inWorld) return b.rb->transform().rotation();
  return FromBt((b.body->getWorldTransform() * b.bodyFromObject.inverse()).getRotation());
}

// Flushes first so that the records are current, then handles bodies before colliders. The last
// flush carries out the rebuilds the collider loop only marked.
void World::SyncTransforms() {
  MainThreadOnly();
  Flush();
  for (auto& b : bodies_) {
    if (!b.rb || !b.inWorld) continue;
    const std::uint64_t v = b.rb->transform().version();
    if (v == b.syncedVersion) continue;
    b.syncedVersion = v;
    const btTransform pose = ObjectWorld(b) * b.bodyFromObject;
    b.body->setWorldTransform(pose);
    b.body->setInterpolationWorldTransform(pose);
    Moved(b);
    world_->updateSingleAabb(b.body.get());
  }
  for (int slot = 0; slot < static_cast<int>(colliders_.size()); ++slot) {
    ColliderRecord& r = colliders_[slot];
    if (!r.collider || !r.attached) continue;
    const int layer = r.collider->gameObject().layer();
    // Tested ahead of the version, so a change of layer alone is noticed too.
    if (layer != r.layer) {
      r.layer = layer;
      RefreshObject(slot);
      if (r.body >= 0 && !r.isTrigger) {
        BodyRecord& b = bodies_[r.body];
        // Rebuilt from all solids, since another one may still use the old layer. Layers 3 and 5
        // give 8 + 32 = 40.
        b.layers = 0;
        for (int s : b.solids) b.layers |= 1u << colliders_[s].layer;
      }
    }
    Transform& t = r.collider->transform();
    const std::uint64_t v = t.version();
    if (v == r.syncedVersion) continue;
    r.syncedVersion = v;
    // The scale is baked into the shape, so a new scale needs a new shape, not just a new pose.
    if (t.lossyScale() != r.syncedScale) {
      r.shapeDirty = true;
      dirty_ = true;
      continue;
    }
    if (r.body >= 0 && !r.isTrigger) {
      BodyRecord& b = bodies_[r.body];
      if (!t.IsChildOf(b.rb->transform())) {
        r.ownerDirty = true;
        dirty_ = true;
        continue;
      }
      // Measured relative to the object, so a collider merely carried along by its body compares
      // equal and costs no update.
      const btTransform inObject = ObjectWorld(b).inverse() * ColliderWorldFromTransform(r);
      if (!SameTransform(inObject, r.inObject) && r.childIndex >= 0) {
        r.inObject = inObject;
        if (b.direct) {
          b.compoundDirty = true;  // no longer at the centre of mass: becomes a compound
          dirty_ = true;
        } else {
          // Moved within its body: the child moves, the centre of mass stays where it was.
          b.compound->updateChildTransform(r.childIndex, b.bodyFromObject.inverse() * inObject, true);
          if (b.inWorld) world_->updateSingleAabb(b.body.get());
        }
      }
    } else {
      if (ResolveOwner(*r.collider) != r.body) {
        r.ownerDirty = true;
        dirty_ = true;
        continue;
      }
      r.object->setWorldTransform(ColliderWorldFromTransform(r));
      world_->updateSingleAabb(r.object.get());
      if (r.kind == ShapeKind::ConcaveMesh) MeshesChanged();
    }
  }
  Flush();
}

void World::WriteBack() {
  auto write = [this](BodyRecord& b) {
    const btTransform pose = b.body->getWorldTransform() * b.bodyFromObject.inverse();
    Transform& t = b.rb->transform();
    t.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    b.syncedVersion = t.version();
    // Writing the body also moves the transforms below it; noting their versions keeps the next
    // sync from treating that as the game's doing.
    for (int s : b.solids) colliders_[s].syncedVersion = colliders_[s].collider->transform().version();
    for (int s : b.triggers) {
      ColliderRecord& r = colliders_[s];
      if (!r.attached || !r.object) continue;
      r.object->setWorldTransform(ColliderWorldFromTransform(r));
      r.syncedVersion = r.collider->transform().version();
    }
  };
  auto moved = [](const BodyRecord& b) {
    // The state from before the step counts too, so a body that fell asleep during it still gets
    // its last pose written.
    return b.rb && b.inWorld && !b.kinematic && (b.wasActive || b.body->isActive());
  };
  for (auto& b : bodies_)
    if (moved(b)) write(b);
  // A body below another moving body (a ragdoll's limbs) was carried along when its ancestor was written
  // after it: put it back where it is simulated. Each pass settles one more level of nesting.
  for (int pass = 0; pass < 8; ++pass) {
    bool again = false;
    for (auto& b : bodies_) {
      // With a limb stored before its parent, the parent's write changes the limb's version; this
      // pass writes the limb again and the next finds nothing to do.
      if (!moved(b) || b.rb->transform().version() == b.syncedVersion) continue;
      write(b);
      again = true;
    }
    if (!again) break;
  }
}

}  // namespace engine::physics_detail
