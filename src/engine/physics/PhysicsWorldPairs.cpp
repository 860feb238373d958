// Which pairs of objects may touch: bodies, static colliders and triggers, the layer table and ignored
// collider pairs.
#include "engine/physics/PhysicsWorld.h"

#include "engine/physics/Collider.h"

#include <algorithm>

namespace engine::physics_detail {

// What the pair rules need to know about one Bullet object.
struct World::Side {
  int body = -1;      // body it is or moves with
  int collider = -1;  // its collider when it is a single one
  bool dynamic = false;
  bool trigger = false;
  bool emptyBody = false;
};

// ---- Pair rules ----------------------------------------------------------------------------------------

bool World::IsIgnored(const ColliderRecord& a, const ColliderRecord& b) const {
  if (a.ignoreCount == 0 || b.ignoreCount == 0) return false;
  std::uint64_t x = a.handle.Pack(), y = b.handle.Pack();
  if (y < x) std::swap(x, y);
  return std::binary_search(ignored_.begin(), ignored_.end(), std::make_pair(x, y));
}

bool World::PairAllowed(const btCollisionObject* oa, const btCollisionObject* ob) const {
  auto describe = [this](const btCollisionObject* o) {
    Side s;
    const int slot = o->getUserIndex();
    switch (static_cast<ObjectKind>(o->getUserIndex2())) {
      case ObjectKind::Body: {
        const BodyRecord& b = bodies_[slot];
        s.body = slot;
        s.dynamic = !b.kinematic;
        s.emptyBody = b.solids.empty();
        if (b.direct) s.collider = b.solids[0];
        break;
      }
      case ObjectKind::Static:
        s.collider = slot;
        break;
      case ObjectKind::Trigger: {
        const ColliderRecord& r = colliders_[slot];
        s.collider = slot;
        s.trigger = true;
        s.body = r.body;
        s.dynamic = r.body >= 0 && !bodies_[r.body].kinematic;
        break;
      }
    }
    return s;
  };
  const Side a = describe(oa), b = describe(ob);
  if (a.emptyBody || b.emptyBody) return false;
  if (a.trigger || b.trigger) {
    if (a.body < 0 && b.body < 0) return false;  // a trigger needs a body on one side
    if (a.body >= 0 && a.body == b.body) return false;
  } else if (!a.dynamic && !b.dynamic) {
    return false;  // static and kinematic things do not touch each other
  }
  if (a.collider >= 0 && b.collider >= 0) {
    const ColliderRecord& ra = colliders_[a.collider];
    const ColliderRecord& rb = colliders_[b.collider];
    if (!Layers::GetCollision(ra.layer, rb.layer) || IsIgnored(ra, rb)) return false;
  }
  return true;
}

bool World::ShapePairAllowed(const btCollisionShape* sa, const btCollisionShape* sb) const {
  const int a = sa->getUserIndex(), b = sb->getUserIndex();
  if (a < 0 || b < 0 || a >= static_cast<int>(colliders_.size()) || b >= static_cast<int>(colliders_.size()))
    return true;
  const ColliderRecord& ra = colliders_[a];
  const ColliderRecord& rb = colliders_[b];
  if (!ra.collider || !rb.collider || ra.shape.get() != sa || rb.shape.get() != sb) return true;
  return Layers::GetCollision(ra.layer, rb.layer) && !IsIgnored(ra, rb);
}

void World::SetIgnore(Collider& a, Collider& b, bool ignore) {
  if (&a == &b) return;
  std::uint64_t x = a.GetHandle().Pack(), y = b.GetHandle().Pack();
  if (y < x) std::swap(x, y);
  const auto key = std::make_pair(x, y);
  auto it = std::lower_bound(ignored_.begin(), ignored_.end(), key);
  const bool present = it != ignored_.end() && *it == key;
  if (ignore == present) return;
  const int delta = ignore ? 1 : -1;
  if (ignore)
    ignored_.insert(it, key);
  else
    ignored_.erase(it);
  for (Collider* c : {&a, &b}) {
    const int slot = SlotOf(*c);
    if (slot < 0) continue;
    colliders_[slot].ignoreCount += delta;
    // Drop (or find again) the pairs these two already have in the broadphase.
    RefreshObject(slot);
  }
}

bool World::GetIgnore(const Collider& a, const Collider& b) const {
  std::uint64_t x = a.GetHandle().Pack(), y = b.GetHandle().Pack();
  if (y < x) std::swap(x, y);
  return std::binary_search(ignored_.begin(), ignored_.end(), std::make_pair(x, y));
}

}  // namespace engine::physics_detail
