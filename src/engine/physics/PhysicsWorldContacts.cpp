// Contacts of a step: gathered from Bullet's manifolds into collider pairs in a stable order, turned into
// enter, stay and exit events against the previous step, and delivered to the components after it.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorldDetail.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>

namespace engine::physics_detail {

// Turns the contact points Bullet found in a step into callbacks on components. GatherContacts
// fills raw_ and groups it into pairs_, both ordered by the colliders' serials. BuildEvents
// compares pairs_ with previousPairs_ to queue events_, and Deliver resolves the stored handles
// and calls the components on both sides. They must run in that order, and raw_ must stay
// untouched until delivery ends, because events hold index ranges into it. ColliderOfHit maps a
// Bullet object and child index to a collider slot, or -1, and serves the cast queries as well.
int World::ColliderOfHit(const btCollisionObject* object, int childIndex) const {
  if (!object) return -1;
  const int kind = object->getUserIndex2();
  const int slot = object->getUserIndex();
  if (kind == static_cast<int>(ObjectKind::Body)) {
    if (slot < 0 || slot >= static_cast<int>(bodies_.size()) || !bodies_[slot].rb) return -1;
    const BodyRecord& b = bodies_[slot];
    // A direct body has no compound to index, so the child index is ignored and its one solid is
    // the answer.
    if (b.direct) return b.solids.empty() ? -1 : b.solids[0];
    if (childIndex < 0 || childIndex >= b.compound->getNumChildShapes()) return -1;
    // The child shape's user index is the collider's slot, so the result does not depend on
    // compound order matching solids.
    const int c = b.compound->getChildShape(childIndex)->getUserIndex();
    return (c >= 0 && c < static_cast<int>(colliders_.size()) && colliders_[c].collider) ? c : -1;
  }
  if (kind == static_cast<int>(ObjectKind::Static) || kind == static_cast<int>(ObjectKind::Trigger))
    return (slot >= 0 && slot < static_cast<int>(colliders_.size()) && colliders_[slot].collider) ? slot : -1;
  return -1;
}

int World::SingleColliderOf(const btCollisionObject* object) const {
  if (!object) return -1;
  if (object->getUserIndex2() == static_cast<int>(ObjectKind::Body)) {
    const int slot = object->getUserIndex();
    if (slot < 0 || slot >= static_cast<int>(bodies_.size()) || !bodies_[slot].rb) return -1;
    if (!bodies_[slot].direct) return kPerPoint;
  }
  return ColliderOfHit(object, 0);
}

void World::GatherContacts() {
  raw_.clear();
  int order = 0;
  const int manifolds = dispatcher_->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    // A static collider or a body of one shape is the same collider at every point of the manifold.
    const int fixed0 = SingleColliderOf(o0), fixed1 = SingleColliderOf(o1);
    for (int j = 0; j < points; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      const int a = fixed0 != kPerPoint ? fixed0 : ColliderOfHit(o0, pt.m_index0);
      const int b = fixed1 != kPerPoint ? fixed1 : ColliderOfHit(o1, pt.m_index1);
      if (a < 0 || b < 0 || a == b) continue;
      const ColliderRecord& ra = colliders_[a];
      const ColliderRecord& rb = colliders_[b];
      const bool trigger = ra.isTrigger || rb.isTrigger;
      const btScalar d = pt.getDistance();
      if (trigger ? !(d < 0) : !(d < kContactOffset)) continue;
      const bool swap = rb.serial < ra.serial;
      RawContact c;
      c.first = swap ? b : a;
      c.second = swap ? a : b;
      c.key = (std::uint64_t(colliders_[c.first].serial) << 32) | colliders_[c.second].serial;
      c.order = order++;
      c.point = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5);
      c.normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;  // Bullet's normal points at body 0
      c.separation = d;
      c.impulse = pt.getAppliedImpulse();
      raw_.push_back(c);
    }
  }
  // Contacts in order of (pair key, walk order). The walk gives each pair's points together, so whole runs
  // are sorted by (key, first order) - the same order as sorting the points themselves, since the points
  // of a run are consecutive - and the points are moved only when the runs are out of order.
  runs_.clear();
  for (int i = 0; i < static_cast<int>(raw_.size());) {
    int j = i + 1;
    while (j < static_cast<int>(raw_.size()) && raw_[j].key == raw_[i].key) ++j;
    runs_.push_back({raw_[i].key, i, j - i});
    i = j;
  }
  auto runBefore = [](const ContactRun& x, const ContactRun& y) {
    return x.key != y.key ? x.key < y.key : x.begin < y.begin;
  };
  if (!std::is_sorted(runs_.begin(), runs_.end(), runBefore)) {
    std::sort(runs_.begin(), runs_.end(), runBefore);
    rawSorted_.clear();
    for (const ContactRun& r : runs_)
      rawSorted_.insert(rawSorted_.end(), raw_.begin() + r.begin, raw_.begin() + r.begin + r.count);
    std::swap(raw_, rawSorted_);
  }
  pairs_.clear();
  for (int i = 0; i < static_cast<int>(raw_.size());) {
    int j = i;
    while (j < static_cast<int>(raw_.size()) && raw_[j].key == raw_[i].key) ++j;
    PairContact p;
    p.key = raw_[i].key;
    p.first = raw_[i].first;
    p.second = raw_[i].second;
    p.trigger = colliders_[p.first].isTrigger || colliders_[p.second].isTrigger;
    p.contactBegin = i;
    p.contactCount = j - i;
    pairs_.push_back(p);
    i = j;
  }
}

// Merges two lists sorted by key. With previous keys 3 and 5 and current keys 5 and 8, pair 3
// exits, 5 stays and 8 enters.
void World::BuildEvents() {
  events_.clear();
  auto side = [this](int slot) {
    PendingEvent::Side s;
    const ColliderRecord& r = colliders_[slot];
    s.collider = r.handle;
    // The collider pointer is dereferenced, so the slot must be occupied: current pairs come from
    // ColliderOfHit, which checks that, and old ones pass alive first.
    s.colliderObject = r.collider->gameObject().GetHandle();
    if (r.body >= 0) {
      const BodyRecord& b = bodies_[r.body];
      s.body = b.handle;
      s.bodyObject = b.objectHandle;
      s.velocity = FromBt(b.preStepVelocity);
    }
    return s;
  };
  // A slot can be reused by another collider, so an occupied slot is not enough: its serial must
  // still be the one packed in the pair's key.
  auto alive = [this](int slot, std::uint32_t serial) {
    return slot >= 0 && slot < static_cast<int>(colliders_.size()) && colliders_[slot].collider &&
           colliders_[slot].serial == serial;
  };
  // Static colliders and kinematic bodies never count as awake, so they cannot keep stay events
  // coming by themselves.
  auto awake = [this](int slot) {
    const int body = colliders_[slot].body;
    return body >= 0 && !bodies_[body].kinematic && bodies_[body].body->isActive();
  };
  auto push = [&](PendingEvent::Type type, const PairContact& p, bool withContacts) {
    PendingEvent e;
    e.type = type;
    e.a = side(p.first);
    e.b = side(p.second);
    // Exit events keep an empty range, because raw_ already holds this step's points and the old
    // pair's indices no longer apply to it.
    if (withContacts) {
      e.contactBegin = p.contactBegin;
      e.contactCount = p.contactCount;
    }
    events_.push_back(e);
  };
  std::size_t i = 0, j = 0;
  while (i < pairs_.size() || j < previousPairs_.size()) {
    // With equal keys neither flag is set, and the last branch advances both lists.
    const bool takeNew =
        j >= previousPairs_.size() || (i < pairs_.size() && pairs_[i].key < previousPairs_[j].key);
    const bool takeOld =
        i >= pairs_.size() || (j < previousPairs_.size() && previousPairs_[j].key < pairs_[i].key);
    if (takeNew) {
      const PairContact& p = pairs_[i++];
      push(p.trigger ? PendingEvent::TriggerEnter : PendingEvent::CollisionEnter, p, true);
    } else if (takeOld) {
      const PairContact& p = previousPairs_[j++];
      // A pair whose collider left the world (disabled, destroyed) ends silently.
      if (!alive(p.first, std::uint32_t(p.key >> 32)) || !alive(p.second, std::uint32_t(p.key))) continue;
      push(p.trigger ? PendingEvent::TriggerExit : PendingEvent::CollisionExit, p, false);
    } else {
      // The current pair is used rather than the old one because its contact range matches raw_.
      const PairContact& p = pairs_[i++];
      ++j;
      // Resting things that sleep are not told again and again that they still touch.
      if (!p.trigger && (awake(p.first) || awake(p.second))) push(PendingEvent::CollisionStay, p, true);
    }
  }
  // This step's pairs become the baseline for the next one; GatherContacts clears the list swapped
  // into pairs_.
  std::swap(pairs_, previousPairs_);
}

// ---- Callbacks -----------------------------------------------------------------------------------------

namespace {
// The handles were taken from objects of these very types, and a live handle names the object it was
// taken from: no dynamic check needed.
template <class T>
T* Resolve(Handle h) {
  return h.IsNull() ? nullptr : static_cast<T*>(HandleTable::Resolve(h));
}

// Calls fn on every component of the object (if it is still there and active), re-checking the object
// between calls: a callback may deactivate or destroy it.
template <class Fn>
void ForEachReceiver(Handle object, Fn&& fn) {
  GameObject* o = Resolve<GameObject>(object);
  if (!o) return;
  // The count is taken before the first call, so components appended by a callback do not receive
  // this event.
  const std::size_t n = o->components().size();
  for (std::size_t i = 0; i < n; ++i) {
    o = Resolve<GameObject>(object);
    if (!o || !o->activeInHierarchy() || i >= o->components().size()) return;
    fn(*o->components()[i]);
  }
}
}  // namespace

void World::DeliverCollision(const PendingEvent& e, bool sideA) {
  const PendingEvent::Side& self = sideA ? e.a : e.b;
  const PendingEvent::Side& other = sideA ? e.b : e.a;
  // These members are refilled for each event, so a receiver that needs the data later must copy
  // it.
  Collision& c = sideA ? deliveryA_ : deliveryB_;
  Collider* otherCollider = Resolve<Collider>(other.collider);
  Collider* thisCollider = Resolve<Collider>(self.collider);
  c.collider = otherCollider;
  c.rigidbody = Resolve<Rigidbody>(other.body);
  c.gameObject = Resolve<GameObject>(other.colliderObject);
  c.relativeVelocity = e.type == PendingEvent::CollisionExit ? Vector3(0.0f) : other.velocity - self.velocity;
  c.contactCount = std::min(e.contactCount, Collision::kMaxContacts);
  btVector3 impulse(0, 0, 0);
  const btScalar sign = sideA ? 1 : -1;  // stored normals point at side a
  // The impulse sums every contact, while only the first kMaxContacts are copied out. For a normal
  // of (0, 1, 0) and an impulse of 4, side a adds (0, 4, 0) and side b (0, -4, 0).
  for (int k = 0; k < e.contactCount; ++k) {
    const RawContact& rc = raw_[static_cast<std::size_t>(e.contactBegin) + static_cast<std::size_t>(k)];
    impulse += rc.normal * (rc.impulse * sign);
    if (k >= Collision::kMaxContacts) continue;
    ContactPoint& p = c.contacts[static_cast<std::size_t>(k)];
    p.point = FromBt(rc.point);
    p.normal = FromBt(rc.normal * sign);
    p.separation = rc.separation;
    p.thisCollider = thisCollider;
    p.otherCollider = otherCollider;
  }
  c.impulse = FromBt(impulse);
  auto call = [&](Component& comp) {
    switch (e.type) {
      case PendingEvent::CollisionEnter:
        comp.OnCollisionEnter(c);
        break;
      case PendingEvent::CollisionStay:
        comp.OnCollisionStay(c);
        break;
      case PendingEvent::CollisionExit:
        comp.OnCollisionExit(c);
        break;
      default:
        break;
    }
  };
  // The body's object hears first, then the collider's own object if it is a different one, so a
  // collider on the body's object is not told twice. Without a body only the collider's object is
  // called.
  if (!self.bodyObject.IsNull()) ForEachReceiver(self.bodyObject, call);
  if (self.colliderObject != self.bodyObject) ForEachReceiver(self.colliderObject, call);
}

void World::DeliverTrigger(const PendingEvent& e, bool sideA) {
  const PendingEvent::Side& self = sideA ? e.a : e.b;
  const PendingEvent::Side& other = sideA ? e.b : e.a;
  auto call = [&](Component& comp) {
    // Resolved again for each component, because an earlier receiver may have destroyed the other
    // collider; the remaining ones are then skipped.
    Collider* otherCollider = Resolve<Collider>(other.collider);
    if (!otherCollider) return;
    if (e.type == PendingEvent::TriggerEnter)
      comp.OnTriggerEnter(*otherCollider);
    else
      comp.OnTriggerExit(*otherCollider);
  };
  if (!self.bodyObject.IsNull()) ForEachReceiver(self.bodyObject, call);
  if (self.colliderObject != self.bodyObject) ForEachReceiver(self.colliderObject, call);
}

// Events go out in pair key order, side a before side b. Callbacks run game code here, so events
// carry handles, and anything destroyed by an earlier callback resolves to null.
void World::Deliver() {
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const PendingEvent& e = events_[i];
    if (e.type == PendingEvent::TriggerEnter || e.type == PendingEvent::TriggerExit) {
      DeliverTrigger(e, true);
      DeliverTrigger(e, false);
    } else {
      DeliverCollision(e, true);
      DeliverCollision(e, false);
    }
  }
}

}  // namespace engine::physics_detail
