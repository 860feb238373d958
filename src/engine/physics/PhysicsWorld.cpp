// The Bullet world: registration, shape building, transform sync, the step, contacts and callbacks.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mesh.h"
#include "engine/core/Task.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

namespace engine::physics_detail {

namespace {

World* g_current = nullptr;

// Contacts closer than this count as touching: resting contacts hover around zero separation.
constexpr float kContactOffset = 0.01f;
// Friction of every surface; pairs take the average of their two values.
constexpr float kFriction = 0.6f;
// Collision margin of convex hulls (added outside the hull).
constexpr float kHullMargin = 0.01f;
constexpr float kBoxMargin = 0.04f;
// Bodies slower than this (m/s, rad/s) for two seconds fall asleep.
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;

// Bullet's user pointer carries the owner's packed handle (an id, never dereferenced).
void* PackedPointer(Handle h) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(h.Pack()));  // NOLINT(performance-no-int-to-ptr)
}

bool ChildPairCallback(const btCollisionShape* a, const btCollisionShape* b) {
  return g_current ? g_current->ShapePairAllowed(a, b) : true;
}

btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}

void PreTick(btDynamicsWorld* world, btScalar dt) {
  static_cast<World*>(world->getWorldUserInfo())->ApplyDrag(dt);
}

std::string ObjectName(const Component& c) { return "'" + c.gameObject().name() + "'"; }

bool SameTransform(const btTransform& a, const btTransform& b) {
  constexpr btScalar eps = btScalar(1e-6);
  const btVector3 d = a.getOrigin() - b.getOrigin();
  if (d.length2() > eps * eps) return false;
  const btQuaternion qa = a.getRotation(), qb = b.getRotation();
  return std::abs(std::abs(qa.dot(qb)) - btScalar(1)) < eps;
}

btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
  // Voronoi regions of the triangle, as in Ericson's Real-Time Collision Detection 5.1.5.
  const btVector3 ab = b - a, ac = c - a, ap = p - a;
  const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const btVector3 bp = p - b;
  const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const btScalar vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const btVector3 cp = p - c;
  const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const btScalar vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const btScalar va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const btScalar denom = btScalar(1) / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

struct TriangleOverlap : btTriangleCallback {
  btVector3 centre;
  btScalar radiusSqr;
  bool found = false;
  void processTriangle(btVector3* t, int, int) override {
    if (found) return;
    if ((ClosestOnTriangle(centre, t[0], t[1], t[2]) - centre).length2() < radiusSqr) found = true;
  }
};

// A sphere moving through triangles, solved exactly: the first touch of a face, an edge or a corner.
// Bullet's general convex cast iterates towards the answer per triangle; wheels cast every step.
struct SphereSweep : btTriangleCallback {
  btVector3 from, dir;  // mesh space; dir has unit length
  btScalar radius = 0;
  btScalar best = 0;  // the reach: touches farther away do not count
  btVector3 point, normal;
  bool hit = false;

  void Offer(btScalar t, const btVector3& p, const btVector3& n) {
    if (t > best) return;
    best = t;
    point = p;
    normal = n;
    hit = true;
  }
  void Corner(const btVector3& v) {
    const btVector3 m = from - v;
    const btScalar b = m.dot(dir), c = m.length2() - radius * radius;
    if (c > 0 && b > 0) return;
    const btScalar disc = b * b - c;
    if (disc < 0) return;
    const btScalar t = std::max(btScalar(0), -b - std::sqrt(disc));
    const btVector3 n = from + dir * t - v;
    Offer(t, v, n.length2() > 0 ? n.normalized() : -dir);
  }
  void Edge(const btVector3& p, const btVector3& q) {
    const btVector3 e = q - p;
    const btScalar ee = e.length2();
    if (ee < btScalar(1e-12)) return;
    const btVector3 m = from - p;
    const btScalar md = m.dot(e), dd = dir.dot(e);
    const btScalar a = ee - dd * dd;
    if (a < btScalar(1e-12) * ee) return;  // along the edge: its corners decide
    const btScalar b = ee * m.dot(dir) - md * dd;
    const btScalar c = ee * (m.length2() - radius * radius) - md * md;
    const btScalar disc = b * b - a * c;
    if (disc < 0) return;
    btScalar t = (-b - std::sqrt(disc)) / a;
    if (t < 0) {
      if (c > 0) return;
      t = 0;
    }
    const btScalar s = (md + t * dd) / ee;
    if (s < 0 || s > 1) return;
    const btVector3 onEdge = p + e * s;
    const btVector3 n = from + dir * t - onEdge;
    Offer(t, onEdge, n.length2() > 0 ? n.normalized() : -dir);
  }
  void processTriangle(btVector3* tri, int, int) override {
    const btVector3 &a = tri[0], &b = tri[1], &c = tri[2];
    btVector3 n = (b - a).cross(c - a);
    const btScalar len = n.length();
    if (len > btScalar(1e-12)) {
      n /= len;
      const btScalar d0 = (from - a).dot(n);
      const btVector3 towards = d0 >= 0 ? n : -n;  // the face's side the sphere starts on
      const btScalar vn = dir.dot(towards);
      if (vn < 0) {
        const btScalar t = (std::abs(d0) - radius) / -vn;
        if (t >= 0) {
          const btVector3 q = from + dir * t - towards * radius;
          if ((b - a).cross(q - a).dot(n) >= 0 && (c - b).cross(q - b).dot(n) >= 0 &&
              (a - c).cross(q - c).dot(n) >= 0) {
            Offer(t, q, towards);
            return;  // a face touch comes before any of its edges
          }
        }
      }
    }
    Edge(a, b);
    Edge(b, c);
    Edge(c, a);
    Corner(a);
    Corner(b);
    Corner(c);
  }
};

// Query hits, one per collider (its nearest), kept in a fixed buffer: a query allocates nothing.
struct Candidate {
  int slot;
  std::uint32_t serial;
  btScalar fraction;
  btVector3 point;
  btVector3 normal;
};

class CandidateSet {
 public:
  static constexpr int kCapacity = 64;
  void Offer(int slot, std::uint32_t serial, btScalar fraction, const btVector3& point,
             const btVector3& normal) {
    for (int i = 0; i < count_; ++i) {
      if (items_[i].slot == slot) {
        if (fraction < items_[i].fraction) items_[i] = {slot, serial, fraction, point, normal};
        return;
      }
    }
    if (count_ < kCapacity) {
      items_[count_++] = {slot, serial, fraction, point, normal};
      return;
    }
    // Full: the farthest one makes room for a nearer one.
    int worst = 0;
    for (int i = 1; i < count_; ++i)
      if (items_[i].fraction > items_[worst].fraction) worst = i;
    if (fraction < items_[worst].fraction) items_[worst] = {slot, serial, fraction, point, normal};
  }
  void Sort() {
    std::sort(items_.begin(), items_.begin() + count_, [](const Candidate& a, const Candidate& b) {
      return a.fraction != b.fraction ? a.fraction < b.fraction : a.serial < b.serial;
    });
  }
  int size() const { return count_; }
  const Candidate& operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }

 private:
  std::array<Candidate, kCapacity> items_{};
  int count_ = 0;
};

}  // namespace

// ---- Broadphase filter ----------------------------------------------------------------------------------

struct World::Filter : btOverlapFilterCallback {
  explicit Filter(World* w) : world(w) {}
  World* world;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (!a || !b || a->getUserIndex2() < 0 || b->getUserIndex2() < 0)
      return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
             (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
    return world->PairAllowed(a, b);
  }
};

// What the pair rules need to know about one Bullet object.
struct World::Side {
  int body = -1;      // body it is or moves with
  int collider = -1;  // its collider when it is a single one
  bool dynamic = false;
  bool trigger = false;
  bool emptyBody = false;
};

World* World::Current() { return g_current; }

void World::MainThreadOnly() {
  assert(MainThreadQueue::IsMainThread() && "physics is used from the main thread only");
}

World::World() {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                     config_.get());
  world_->setGravity(btVector3(0, btScalar(-9.81), 0));
  // Static objects are moved by hand (and their boxes updated then); only moving ones are refreshed every
  // step.
  world_->setForceUpdateAllAabbs(false);
  filter_ = std::make_unique<Filter>(this);
  world_->getPairCache()->setOverlapFilterCallback(filter_.get());
  world_->setInternalTickCallback(&PreTick, this, true);
  gCompoundChildShapePairCallback = &ChildPairCallback;
  gCompoundCompoundChildShapePairCallback = &ChildPairCallback;
  gCalculateCombinedFrictionCallback = &AverageFriction;
  raw_.reserve(1024);
  pairs_.reserve(256);
  previousPairs_.reserve(256);
  events_.reserve(256);
  g_current = this;
}

World::~World() {
  // Components outlive the world in some tear-downs: leave them unregistered, with their last velocities.
  for (auto& b : bodies_) {
    if (!b.rb) continue;
    b.rb->velocity_ = FromBt(b.body->getLinearVelocity());
    b.rb->angularVelocity_ = FromBt(b.body->getAngularVelocity());
    b.rb->slot_ = -1;
    RemoveBodyFromWorld(b);
  }
  for (auto& r : colliders_) {
    if (!r.collider) continue;
    r.collider->slot_ = -1;
    if (r.object && r.attached) world_->removeCollisionObject(r.object.get());
  }
  bodies_.clear();
  colliders_.clear();
  world_.reset();
  solver_.reset();
  broadphase_.reset();
  dispatcher_.reset();
  config_.reset();
  if (g_current == this) {
    g_current = nullptr;
    gCompoundChildShapePairCallback = nullptr;
    gCompoundCompoundChildShapePairCallback = nullptr;
    gCalculateCombinedFrictionCallback = nullptr;
  }
}

// ---- Registration ---------------------------------------------------------------------------------------

int World::SlotOf(const Collider& c) const {
  const int s = c.slot_;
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
    colliders_[slot] = ColliderRecord{};
  } else {
    slot = static_cast<int>(colliders_.size());
    colliders_.emplace_back();
  }
  ColliderRecord& r = colliders_[slot];
  r.collider = &c;
  r.handle = c.GetHandle();
  r.serial = nextSerial_++;
  r.isTrigger = c.isTrigger();
  r.layer = c.gameObject().layer();
  const std::uint64_t h = r.handle.Pack();
  for (const auto& [x, y] : ignored_)
    if (x == h || y == h) ++r.ignoreCount;
  c.slot_ = slot;
  dirty_ = true;
}

void World::RemoveCollider(Collider& c) {
  MainThreadOnly();
  const int slot = SlotOf(c);
  if (slot < 0) return;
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
  Detach(slot);
  ColliderRecord& r = colliders_[slot];
  r.isTrigger = c.isTrigger();
  r.shapeDirty = true;
  r.refusalReported = false;
  dirty_ = true;
}

void World::ColliderDestroyed(Collider& c) {
  const std::uint64_t h = c.GetHandle().Pack();
  for (std::size_t i = 0; i < ignored_.size();) {
    auto [x, y] = ignored_[i];
    if (x != h && y != h) {
      ++i;
      continue;
    }
    const std::uint64_t partner = x == h ? y : x;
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
  if (!rb.isKinematic_) {
    b.body->setLinearVelocity(ToBt(rb.velocity_));
    b.body->setAngularVelocity(ToBt(rb.angularVelocity_));
  }
  rb.slot_ = slot;
  b.compoundDirty = true;
  allOwnersDirty_ = true;
  dirty_ = true;
}

void World::RemoveBody(Rigidbody& rb) {
  MainThreadOnly();
  const int slot = SlotOf(rb);
  if (slot < 0) return;
  BodyRecord& b = bodies_[slot];
  rb.velocity_ = FromBt(b.body->getLinearVelocity());
  rb.angularVelocity_ = FromBt(b.body->getAngularVelocity());
  RemoveBodyFromWorld(b);
  for (int s : b.solids) {
    ColliderRecord& r = colliders_[s];
    r.attached = false;
    r.childIndex = -1;
    r.body = -1;
  }
  for (int s : b.triggers) {
    ColliderRecord& r = colliders_[s];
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

void World::ApplySettings(BodyRecord& b) {
  const Rigidbody& rb = *b.rb;
  btRigidBody& body = *b.body;
  b.kinematic = rb.isKinematic_;
  if (rb.isKinematic_) {
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setMassProps(rb.mass_, b.inertiaPerKg * rb.mass_);
    if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
    body.activate(true);
  }
  body.updateInertiaTensor();
  if (rb.useGravity_ && !rb.isKinematic_) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(world_->getGravity());
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  const int c = static_cast<int>(rb.constraints_);
  const btVector3 linear(c & 2 ? 0 : 1, c & 4 ? 0 : 1, c & 8 ? 0 : 1);
  body.setLinearFactor(linear);
  body.setAngularFactor(btVector3(c & 16 ? 0 : 1, c & 32 ? 0 : 1, c & 64 ? 0 : 1));
  body.setLinearVelocity(body.getLinearVelocity() * linear);
}

btRigidBody* World::BulletBody(const Rigidbody& rb) {
  const int s = SlotOf(rb);
  return s >= 0 ? bodies_[s].body.get() : nullptr;
}

const BodyRecord* World::Body(const Rigidbody& rb) const {
  const int s = SlotOf(rb);
  return s >= 0 ? &bodies_[s] : nullptr;
}

BodyRecord* World::Body(const Rigidbody& rb) {
  const int s = SlotOf(rb);
  return s >= 0 ? &bodies_[s] : nullptr;
}

const ColliderRecord* World::Record(const Collider& c) const {
  const int s = SlotOf(c);
  return s >= 0 ? &colliders_[s] : nullptr;
}

Rigidbody* World::AttachedBody(const Collider& c) const {
  const int s = SlotOf(c);
  if (s < 0) return nullptr;
  const ColliderRecord& r = colliders_[s];
  if (r.ownerDirty || allOwnersDirty_) {
    const int owner = ResolveOwner(c);
    return owner >= 0 ? bodies_[owner].rb : nullptr;
  }
  return r.body >= 0 ? bodies_[r.body].rb : nullptr;
}

int World::ResolveOwner(const Collider& c) const {
  for (Transform* t = &c.transform(); t; t = t->parent()) {
    if (auto* rb = t->gameObject().GetComponent<Rigidbody>(); rb && SlotOf(*rb) >= 0) return rb->slot_;
  }
  return -1;
}

// ---- Building ------------------------------------------------------------------------------------------

void World::Detach(int slot) {
  ColliderRecord& r = colliders_[slot];
  if (r.body >= 0) {
    BodyRecord& b = bodies_[r.body];
    if (r.isTrigger) {
      std::erase(b.triggers, slot);
    } else if (r.attached) {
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
  if (r.object && r.attached) world_->removeCollisionObject(r.object.get());
  r.attached = false;
  r.childIndex = -1;
}

void World::BuildShape(int slot) {
  ColliderRecord& r = colliders_[slot];
  Collider& c = *r.collider;
  ShapeDesc d;
  c.DescribeShape(d);
  const Vector3 lossy = c.transform().lossyScale();
  const Vector3 scale = glm::abs(lossy);
  r.syncedScale = lossy;
  r.localCenter = d.center;
  r.kind = d.kind;
  r.massCentre = btVector3(0, 0, 0);
  r.shape.reset();
  r.meshArray.reset();
  r.meshVertices.clear();
  r.meshIndices.clear();

  if ((d.kind == ShapeKind::ConvexMesh || d.kind == ShapeKind::ConcaveMesh) && !d.mesh) {
    r.kind = ShapeKind::None;  // a mesh collider without a mesh takes part in nothing
    return;
  }
  if (d.kind == ShapeKind::ConcaveMesh && r.isTrigger) {
    Console::Error(
        "MeshCollider on " + ObjectName(c) +
            ": a trigger mesh collider must be convex; set convex = true (its convex hull is used meanwhile)",
        c.GetHandle());
    d.kind = r.kind = ShapeKind::ConvexMesh;
  }
  std::string meshError;
  if (d.mesh && !d.mesh->Validate(meshError)) {
    Console::Error("MeshCollider on " + ObjectName(c) + ": mesh '" + d.mesh->name() +
                       "' cannot be used: " + meshError + "; fix the mesh data",
                   c.GetHandle());
    r.kind = ShapeKind::None;
    return;
  }

  switch (r.kind) {
    case ShapeKind::Box: {
      const btVector3 he = ToBt(glm::max(glm::abs(d.size) * scale * 0.5f, Vector3(1e-4f)));
      auto box = std::make_unique<btBoxShape>(he);
      box->setMargin(std::min(btScalar(kBoxMargin), he[he.minAxis()] * btScalar(0.2)));
      r.halfExtents = he;
      r.volume = 8 * he.x() * he.y() * he.z();
      r.shape = std::move(box);
      break;
    }
    case ShapeKind::Sphere: {
      const float rad = std::max(std::abs(d.radius) * std::max({scale.x, scale.y, scale.z}), 1e-4f);
      r.radius = rad;
      r.volume = 4.0f / 3.0f * math::kPi * rad * rad * rad;
      r.shape = std::make_unique<btSphereShape>(rad);
      break;
    }
    case ShapeKind::Capsule: {
      const int axis = std::clamp(d.direction, 0, 2);
      const float s0 = scale[(axis + 1) % 3], s1 = scale[(axis + 2) % 3];
      const float rad = std::max(std::abs(d.radius) * std::max(s0, s1), 1e-4f);
      const float half = std::max(0.0f, std::abs(d.height) * scale[axis] * 0.5f - rad);
      r.axis = axis;
      r.radius = rad;
      r.halfHeight = half;
      r.volume = math::kPi * rad * rad * (2 * half) + 4.0f / 3.0f * math::kPi * rad * rad * rad;
      if (axis == 0)
        r.shape = std::make_unique<btCapsuleShapeX>(rad, 2 * half);
      else if (axis == 2)
        r.shape = std::make_unique<btCapsuleShapeZ>(rad, 2 * half);
      else
        r.shape = std::make_unique<btCapsuleShape>(rad, 2 * half);
      break;
    }
    case ShapeKind::ConvexMesh: {
      const auto& verts = d.mesh->vertices();
      std::vector<float> points;
      points.reserve(verts.size() * 3);
      for (const auto& v : verts) {
        points.push_back(v.x * lossy.x);
        points.push_back(v.y * lossy.y);
        points.push_back(v.z * lossy.z);
      }
      btConvexHullComputer hull;
      const btScalar ok = verts.size() >= 4 ? hull.compute(points.data(), 3 * sizeof(float),
                                                           static_cast<int>(verts.size()), 0, 0)
                                            : btScalar(-1);
      if (ok < 0 || hull.vertices.size() < 4) {
        Console::Error(
            "MeshCollider on " + ObjectName(c) + ": mesh '" + d.mesh->name() +
                "' has no volume (fewer than four points off one plane); give the collider a solid mesh",
            c.GetHandle());
        r.kind = ShapeKind::None;
        return;
      }
      auto shape = std::make_unique<btConvexHullShape>();
      for (int i = 0; i < hull.vertices.size(); ++i) shape->addPoint(hull.vertices[i], false);
      shape->recalcLocalAabb();
      shape->setMargin(kHullMargin);
      btVector3 lo, hi;
      shape->getAabb(btTransform::getIdentity(), lo, hi);
      const btVector3 ext = hi - lo;
      r.massCentre = (lo + hi) * btScalar(0.5);
      r.halfExtents = ext * btScalar(0.5);
      r.volume = ext.x() * ext.y() * ext.z();
      r.shape = std::move(shape);
      break;
    }
    case ShapeKind::ConcaveMesh: {
      const auto& verts = d.mesh->vertices();
      const auto& tris = d.mesh->triangles();
      if (tris.empty()) {
        Console::Error("MeshCollider on " + ObjectName(c) + ": mesh '" + d.mesh->name() +
                           "' has no triangles; give the collider a mesh with triangles",
                       c.GetHandle());
        r.kind = ShapeKind::None;
        return;
      }
      // The object's scale is baked into the copy: the shape then needs no scaling wrapper.
      r.meshVertices.reserve(verts.size() * 3);
      for (const auto& v : verts) {
        r.meshVertices.push_back(v.x * lossy.x);
        r.meshVertices.push_back(v.y * lossy.y);
        r.meshVertices.push_back(v.z * lossy.z);
      }
      r.meshIndices.assign(tris.begin(), tris.end());
      // A mirrored object turns its triangles inside out; swap two corners to keep the fronts outside.
      if (lossy.x * lossy.y * lossy.z < 0)
        for (std::size_t i = 0; i + 2 < r.meshIndices.size(); i += 3)
          std::swap(r.meshIndices[i + 1], r.meshIndices[i + 2]);
      btIndexedMesh part;
      part.m_numTriangles = static_cast<int>(r.meshIndices.size() / 3);
      part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(r.meshIndices.data());
      part.m_triangleIndexStride = 3 * sizeof(int);
      part.m_numVertices = static_cast<int>(verts.size());
      part.m_vertexBase = reinterpret_cast<const unsigned char*>(r.meshVertices.data());
      part.m_vertexStride = 3 * sizeof(float);
      part.m_indexType = PHY_INTEGER;
      part.m_vertexType = PHY_FLOAT;
      r.meshArray = std::make_unique<btTriangleIndexVertexArray>();
      r.meshArray->addIndexedMesh(part, PHY_INTEGER);
      r.shape = std::make_unique<btBvhTriangleMeshShape>(r.meshArray.get(), true, true);
      r.volume = 0;
      break;
    }
    case ShapeKind::None:
      return;
  }
  r.shape->setUserIndex(slot);
  r.shape->setUserPointer(PackedPointer(r.handle));
}

btTransform World::ObjectWorld(const BodyRecord& b) const {
  const Transform& t = b.rb->transform();
  btQuaternion q = ToBt(t.rotation());
  q.normalize();
  return btTransform(q, ToBt(t.position()));
}

btTransform World::ColliderWorldFromTransform(const ColliderRecord& r) const {
  const Transform& t = r.collider->transform();
  btQuaternion q = ToBt(t.rotation());
  q.normalize();
  return btTransform(q, ToBt(t.TransformPoint(r.localCenter)));
}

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

void World::Attach(int slot) {
  ColliderRecord& r = colliders_[slot];
  if (r.attached || !r.shape) return;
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
  if (r.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  o.setWorldTransform(ColliderWorldFromTransform(r));
  // Static things sleep (sleeping bodies next to them are then left alone); a trigger that moves with a
  // body stays awake so that it notices sleeping things it reaches.
  o.forceActivationState(r.body >= 0 ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  world_->addCollisionObject(&o, r.isTrigger ? kGroupTrigger : kGroupStatic, kGroupAll);
  r.attached = true;
  r.syncedVersion = r.collider->transform().version();
}

void World::RemoveBodyFromWorld(BodyRecord& b) {
  if (b.inWorld) {
    world_->removeRigidBody(b.body.get());
    b.inWorld = false;
  }
}

void World::AddBodyToWorld(BodyRecord& b) {
  if (b.inWorld) return;
  world_->addRigidBody(b.body.get(), kGroupBody, kGroupAll);
  b.inWorld = true;
}

void World::RebuildBody(int slot) {
  BodyRecord& b = bodies_[slot];
  Rigidbody& rb = *b.rb;
  RemoveBodyFromWorld(b);
  while (b.compound->getNumChildShapes() > 0)
    b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
  std::sort(b.solids.begin(), b.solids.end(),
            [this](int x, int y) { return colliders_[x].serial < colliders_[y].serial; });

  const btTransform objectWorld = ObjectWorld(b);
  const btTransform toObject = objectWorld.inverse();
  // Mass spread by volume (uniform density) over the solid children.
  float totalVolume = 0;
  for (int s : b.solids) totalVolume += std::max(colliders_[s].volume, 1e-9f);
  btVector3 centre(0, 0, 0);
  for (int s : b.solids) {
    ColliderRecord& r = colliders_[s];
    r.inObject = toObject * ColliderWorldFromTransform(r);
    const btScalar share = std::max(r.volume, 1e-9f) / totalVolume;
    centre += (r.inObject * r.massCentre) * share;
  }
  b.computedCentre = centre;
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
      btMatrix3x3 part = rot * diag * rot.transpose();
      const btVector3 dvec = r.inObject * r.massCentre - centre;
      const btScalar d2 = dvec.length2();
      btMatrix3x3 shift;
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
  tensor.diagonalize(axes, btScalar(1e-9), 32);
  if (axes.determinant() < 0) {
    for (int i = 0; i < 3; ++i) axes[i][2] = -axes[i][2];
  }
  const btScalar floor = btScalar(1e-6);
  b.inertiaPerKg =
      btVector3(std::max(tensor[0][0], floor), std::max(tensor[1][1], floor), std::max(tensor[2][2], floor));
  btQuaternion axesRotation;
  axes.getRotation(axesRotation);
  axesRotation.normalize();
  b.bodyFromObject = btTransform(axesRotation, centre);

  const btTransform toBody = b.bodyFromObject.inverse();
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
    const btScalar thinnest = std::max(std::min({half.x(), half.y(), half.z()}), btScalar(0.01));
    b.body->setCcdMotionThreshold(thinnest * btScalar(0.5));
    b.body->setCcdSweptSphereRadius(thinnest * btScalar(0.8));
  } else {
    b.body->setCcdMotionThreshold(0);
  }

  const btTransform pose = objectWorld * b.bodyFromObject;
  b.body->setWorldTransform(pose);
  b.body->setInterpolationWorldTransform(pose);
  b.body->setInterpolationLinearVelocity(b.body->getLinearVelocity());
  b.body->setInterpolationAngularVelocity(b.body->getAngularVelocity());
  ApplySettings(b);
  b.layers = 0;
  for (int s : b.solids) b.layers |= 1u << colliders_[s].layer;
  b.compoundDirty = false;
  AddBodyToWorld(b);
  b.syncedVersion = rb.transform().version();
  for (int s : b.solids) colliders_[s].syncedVersion = colliders_[s].collider->transform().version();
}

void World::Flush() {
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
        Detach(slot);
        r.body = owner;
        r.refusalReported = false;
      }
    }
    if (r.shapeDirty) {
      Detach(slot);
      BuildShape(slot);
      r.shapeDirty = false;
    }
    r.refused = r.kind == ShapeKind::ConcaveMesh && r.body >= 0 && !r.isTrigger;
    if (r.refused) {
      Detach(slot);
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
    if (b.rb && (b.compoundDirty || !b.inWorld)) RebuildBody(slot);
  }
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
      RemoveBodyFromWorld(b);
      AddBodyToWorld(b);
    }
  }
}

void World::RefreshAllPairs() {
  Flush();
  for (auto& b : bodies_)
    if (b.rb && b.inWorld) {
      RemoveBodyFromWorld(b);
      AddBodyToWorld(b);
    }
  for (int s = 0; s < static_cast<int>(colliders_.size()); ++s)
    if (colliders_[s].collider && colliders_[s].object) RefreshObject(s);
}

// ---- Transform sync ------------------------------------------------------------------------------------

void World::SetBodyPose(Rigidbody& rb, const Vector3* position, const Quaternion* rotation) {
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
  b.body->setInterpolationWorldTransform(pose);
  if (!b.kinematic) b.body->activate(true);
  world_->updateSingleAabb(b.body.get());
  b.syncedVersion = t.version();
}

Vector3 World::ObjectPosition(const BodyRecord& b) const {
  if (!b.inWorld) return b.rb->transform().position();
  return FromBt((b.body->getWorldTransform() * b.bodyFromObject.inverse()).getOrigin());
}

Quaternion World::ObjectRotation(const BodyRecord& b) const {
  if (!b.inWorld) return b.rb->transform().rotation();
  return FromBt((b.body->getWorldTransform() * b.bodyFromObject.inverse()).getRotation());
}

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
    if (!b.kinematic) b.body->activate(true);
    world_->updateSingleAabb(b.body.get());
  }
  for (int slot = 0; slot < static_cast<int>(colliders_.size()); ++slot) {
    ColliderRecord& r = colliders_[slot];
    if (!r.collider || !r.attached) continue;
    const int layer = r.collider->gameObject().layer();
    if (layer != r.layer) {
      r.layer = layer;
      RefreshObject(slot);
      if (r.body >= 0 && !r.isTrigger) {
        BodyRecord& b = bodies_[r.body];
        b.layers = 0;
        for (int s : b.solids) b.layers |= 1u << colliders_[s].layer;
      }
    }
    Transform& t = r.collider->transform();
    const std::uint64_t v = t.version();
    if (v == r.syncedVersion) continue;
    r.syncedVersion = v;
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
    for (int s : b.solids) colliders_[s].syncedVersion = colliders_[s].collider->transform().version();
    for (int s : b.triggers) {
      ColliderRecord& r = colliders_[s];
      if (!r.attached || !r.object) continue;
      r.object->setWorldTransform(ColliderWorldFromTransform(r));
      r.syncedVersion = r.collider->transform().version();
    }
  };
  auto moved = [](const BodyRecord& b) {
    return b.rb && b.inWorld && !b.kinematic && (b.wasActive || b.body->isActive());
  };
  for (auto& b : bodies_)
    if (moved(b)) write(b);
  // A body below another moving body (a ragdoll's limbs) was carried along when its ancestor was written
  // after it: put it back where it is simulated. Each pass settles one more level of nesting.
  for (int pass = 0; pass < 8; ++pass) {
    bool again = false;
    for (auto& b : bodies_) {
      if (!moved(b) || b.rb->transform().version() == b.syncedVersion) continue;
      write(b);
      again = true;
    }
    if (!again) break;
  }
}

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

int World::ColliderOfHit(const btCollisionObject* object, int childIndex) const {
  if (!object) return -1;
  const int kind = object->getUserIndex2();
  const int slot = object->getUserIndex();
  if (kind == static_cast<int>(ObjectKind::Body)) {
    if (slot < 0 || slot >= static_cast<int>(bodies_.size()) || !bodies_[slot].rb) return -1;
    const BodyRecord& b = bodies_[slot];
    if (b.direct) return b.solids.empty() ? -1 : b.solids[0];
    if (childIndex < 0 || childIndex >= b.compound->getNumChildShapes()) return -1;
    const int c = b.compound->getChildShape(childIndex)->getUserIndex();
    return (c >= 0 && c < static_cast<int>(colliders_.size()) && colliders_[c].collider) ? c : -1;
  }
  if (kind == static_cast<int>(ObjectKind::Static) || kind == static_cast<int>(ObjectKind::Trigger))
    return (slot >= 0 && slot < static_cast<int>(colliders_.size()) && colliders_[slot].collider) ? slot : -1;
  return -1;
}

bool World::QueryMayHit(const btCollisionObject* object, LayerMask mask) const {
  const int slot = object->getUserIndex();
  switch (object->getUserIndex2()) {
    case static_cast<int>(ObjectKind::Body):
      return slot >= 0 && slot < static_cast<int>(bodies_.size()) && (bodies_[slot].layers & mask.value) != 0;
    case static_cast<int>(ObjectKind::Static):
      return slot >= 0 && slot < static_cast<int>(colliders_.size()) && mask.Contains(colliders_[slot].layer);
    default:
      return false;
  }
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
    for (int j = 0; j < points; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      const int a = ColliderOfHit(o0, pt.m_index0);
      const int b = ColliderOfHit(o1, pt.m_index1);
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
  std::sort(raw_.begin(), raw_.end(), [](const RawContact& x, const RawContact& y) {
    return x.key != y.key ? x.key < y.key : x.order < y.order;
  });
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

void World::BuildEvents() {
  events_.clear();
  auto side = [this](int slot) {
    PendingEvent::Side s;
    const ColliderRecord& r = colliders_[slot];
    s.collider = r.handle;
    s.colliderObject = r.collider->gameObject().GetHandle();
    if (r.body >= 0) {
      const BodyRecord& b = bodies_[r.body];
      s.body = b.handle;
      s.bodyObject = b.objectHandle;
      s.velocity = FromBt(b.preStepVelocity);
    }
    return s;
  };
  auto alive = [this](int slot, std::uint32_t serial) {
    return slot >= 0 && slot < static_cast<int>(colliders_.size()) && colliders_[slot].collider &&
           colliders_[slot].serial == serial;
  };
  auto awake = [this](int slot) {
    const int body = colliders_[slot].body;
    return body >= 0 && !bodies_[body].kinematic && bodies_[body].body->isActive();
  };
  auto push = [&](PendingEvent::Type type, const PairContact& p, bool withContacts) {
    PendingEvent e;
    e.type = type;
    e.a = side(p.first);
    e.b = side(p.second);
    if (withContacts) {
      e.contactBegin = p.contactBegin;
      e.contactCount = p.contactCount;
    }
    events_.push_back(e);
  };
  std::size_t i = 0, j = 0;
  while (i < pairs_.size() || j < previousPairs_.size()) {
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
      const PairContact& p = pairs_[i++];
      ++j;
      // Resting things that sleep are not told again and again that they still touch.
      if (!p.trigger && (awake(p.first) || awake(p.second))) push(PendingEvent::CollisionStay, p, true);
    }
  }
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
  if (!self.bodyObject.IsNull()) ForEachReceiver(self.bodyObject, call);
  if (self.colliderObject != self.bodyObject) ForEachReceiver(self.colliderObject, call);
}

void World::DeliverTrigger(const PendingEvent& e, bool sideA) {
  const PendingEvent::Side& self = sideA ? e.a : e.b;
  const PendingEvent::Side& other = sideA ? e.b : e.a;
  auto call = [&](Component& comp) {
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

Vector3 World::gravity() const { return FromBt(world_->getGravity()); }

void World::SetGravity(const Vector3& g) {
  world_->setGravity(ToBt(g));
  for (auto& b : bodies_)
    if (b.rb && b.rb->useGravity_ && !b.kinematic) b.body->setGravity(ToBt(g));
}

// ---- Queries -------------------------------------------------------------------------------------------

btVector3 World::ClosestPointOf(const ColliderRecord& r, const btTransform& world, const btVector3& p,
                                bool& inside) const {
  inside = false;
  const btVector3 local = world.invXform(p);
  switch (r.kind) {
    case ShapeKind::Box: {
      const btVector3& he = r.halfExtents;
      const btVector3 q(std::clamp(local.x(), -he.x(), he.x()), std::clamp(local.y(), -he.y(), he.y()),
                        std::clamp(local.z(), -he.z(), he.z()));
      if (q == local) {
        inside = true;
        return p;
      }
      return world * q;
    }
    case ShapeKind::Sphere: {
      const btScalar len = local.length();
      if (len <= r.radius) {
        inside = true;
        return p;
      }
      return world * (local * (r.radius / len));
    }
    case ShapeKind::Capsule: {
      btVector3 s(0, 0, 0);
      s[r.axis] = std::clamp(local[r.axis], -r.halfHeight, r.halfHeight);
      const btVector3 d = local - s;
      const btScalar len = d.length();
      if (len <= r.radius) {
        inside = true;
        return p;
      }
      return world * (s + d * (r.radius / len));
    }
    case ShapeKind::ConvexMesh: {
      if (!r.shape) return p;
      btSphereShape point(0);
      btVoronoiSimplexSolver simplex;
      btGjkEpaPenetrationDepthSolver epa;
      btGjkPairDetector gjk(static_cast<const btConvexShape*>(r.shape.get()), &point, &simplex, &epa);
      btGjkPairDetector::ClosestPointInput input;
      input.m_transformA = world;
      input.m_transformB = btTransform(btQuaternion::getIdentity(), p);
      btPointCollector out;
      gjk.getClosestPoints(input, out, nullptr);
      if (!out.m_hasResult || out.m_distance <= 0) {
        inside = true;
        return p;
      }
      return out.m_pointInWorld + out.m_normalOnBInWorld * out.m_distance;
    }
    default:
      return p;
  }
}

bool World::SweepSphereAgainstMesh(int slot, const btVector3& from, const btVector3& dir, btScalar length,
                                   btScalar radius, btScalar& distance, btVector3& point,
                                   btVector3& normal) const {
  const ColliderRecord& r = colliders_[static_cast<std::size_t>(slot)];
  if (r.kind != ShapeKind::ConcaveMesh || !r.shape) return false;
  const btTransform world = ColliderWorld(r);
  SphereSweep sweep;
  sweep.from = world.invXform(from);
  sweep.dir = world.getBasis().transpose() * dir;
  sweep.radius = radius;
  sweep.best = length;
  const btVector3 ext(radius, radius, radius);
  static_cast<btBvhTriangleMeshShape*>(r.shape.get())
      ->performConvexcast(&sweep, sweep.from, sweep.from + sweep.dir * length, -ext, ext);
  if (!sweep.hit) return false;
  distance = sweep.best;
  point = world * sweep.point;
  normal = world.getBasis() * sweep.normal;
  return true;
}

bool World::SphereOverlaps(const ColliderRecord& r, const btVector3& centre, float radius) const {
  const btTransform world = ColliderWorld(r);
  if (r.kind == ShapeKind::ConcaveMesh) {
    if (!r.shape) return false;
    TriangleOverlap cb;
    cb.centre = world.invXform(centre);
    cb.radiusSqr = radius * radius;
    const btVector3 ext(radius, radius, radius);
    static_cast<const btConcaveShape*>(r.shape.get())
        ->processAllTriangles(&cb, cb.centre - ext, cb.centre + ext);
    return cb.found;
  }
  bool inside = false;
  const btVector3 q = ClosestPointOf(r, world, centre, inside);
  return inside || (q - centre).length2() < btScalar(radius) * radius;
}

void World::FillHit(int slot, const btVector3& point, const btVector3& normal, float distance,
                    RaycastHit& hit) const {
  const ColliderRecord& r = colliders_[slot];
  hit.point = FromBt(point);
  const btScalar len = normal.length();
  hit.normal = len > 0 ? FromBt(normal / len) : Vector3(0.0f);
  hit.distance = distance;
  hit.collider = r.collider;
  Rigidbody* rb = r.body >= 0 ? bodies_[r.body].rb : nullptr;
  hit.rigidbody = rb;
  hit.transform = rb ? &rb->transform() : &r.collider->transform();
}

namespace {

struct SweepCollector : btCollisionWorld::ConvexResultCallback {
  SweepCollector(const World& w, LayerMask m, std::vector<ColliderRecord>& records)
      : world(w), mask(m), colliders(records) {
    m_collisionFilterGroup = kGroupQuery;
    m_collisionFilterMask = kGroupBody | kGroupStatic;
  }
  const World& world;
  LayerMask mask;
  std::vector<ColliderRecord>& colliders;
  btVector3 from{0, 0, 0}, dir{0, 0, 0};
  btScalar length = 0, radius = 0;
  mutable CandidateSet found;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!ConvexResultCallback::needsCollision(proxy) || !world.QueryMayHit(object, mask)) return false;
    if (object->getUserIndex2() != static_cast<int>(ObjectKind::Static)) return true;
    const int slot = object->getUserIndex();
    const ColliderRecord& rec = colliders[static_cast<std::size_t>(slot)];
    if (rec.kind != ShapeKind::ConcaveMesh) return true;
    // Meshes are swept here, exactly, and Bullet's own cast skips them.
    btScalar distance;
    btVector3 point, normal;
    if (world.SweepSphereAgainstMesh(slot, from, dir, length, radius, distance, point, normal))
      found.Offer(slot, rec.serial, distance / length, point, normal);
    return false;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    const int slot = world.ColliderOfHit(r.m_hitCollisionObject, child);
    if (slot < 0) return m_closestHitFraction;
    const ColliderRecord& rec = colliders[static_cast<std::size_t>(slot)];
    if (rec.isTrigger || !mask.Contains(rec.layer)) return m_closestHitFraction;
    const btVector3 normal =
        normalInWorldSpace ? r.m_hitNormalLocal
                           : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    found.Offer(slot, rec.serial, r.m_hitFraction, r.m_hitPointLocal, normal);
    return m_closestHitFraction;  // keep every hit: the nearest ones may be excluded afterwards
  }
};

struct RayCollector : btCollisionWorld::RayResultCallback {
  RayCollector(const World& w, LayerMask m, std::vector<ColliderRecord>& records, const btVector3& from,
               const btVector3& to)
      : world(w), mask(m), colliders(records), rayFrom(from), rayTo(to) {
    m_collisionFilterGroup = kGroupQuery;
    m_collisionFilterMask = kGroupBody | kGroupStatic;
    m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  }
  const World& world;
  LayerMask mask;
  std::vector<ColliderRecord>& colliders;
  btVector3 rayFrom, rayTo;
  CandidateSet found;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return RayResultCallback::needsCollision(proxy) &&
           world.QueryMayHit(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    const int slot = world.ColliderOfHit(r.m_collisionObject, child);
    if (slot < 0) return m_closestHitFraction;
    const ColliderRecord& rec = colliders[static_cast<std::size_t>(slot)];
    if (rec.isTrigger || !mask.Contains(rec.layer)) return m_closestHitFraction;
    const btVector3 normal = normalInWorldSpace
                                 ? r.m_hitNormalLocal
                                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    found.Offer(slot, rec.serial, r.m_hitFraction, rayFrom.lerp(rayTo, r.m_hitFraction), normal);
    return m_closestHitFraction;
  }
};

}  // namespace

bool World::SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                       LayerMask mask, RaycastHit* hit) {
  MainThreadOnly();
  Flush();
  const float len = glm::length(direction);
  if (!(len > 1e-12f) || !(radius >= 0) || !std::isfinite(radius)) return false;
  const float reach = std::isinf(maxDistance) ? Physics::kMaxQueryDistance
                                              : std::min(maxDistance, Physics::kMaxQueryDistance);
  if (!(reach > 0)) return false;
  const Vector3 dir = direction / len;
  const float castRadius = std::max(radius, 1e-4f);
  btSphereShape sphere(castRadius);
  const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
  const btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * reach));
  SweepCollector cb(*this, mask, colliders_);
  cb.from = ToBt(origin);
  cb.dir = ToBt(dir);
  cb.length = reach;
  cb.radius = castRadius;
  world_->convexSweepTest(&sphere, from, to, cb, 0);
  cb.found.Sort();
  const btVector3 centre = ToBt(origin);
  for (int i = 0; i < cb.found.size(); ++i) {
    const Candidate& c = cb.found[i];
    if (SphereOverlaps(colliders_[c.slot], centre, castRadius)) continue;
    if (hit) FillHit(c.slot, c.point, c.normal, static_cast<float>(c.fraction) * reach, *hit);
    return true;
  }
  return false;
}

bool World::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, LayerMask mask,
                    RaycastHit* hit) {
  MainThreadOnly();
  Flush();
  const float len = glm::length(direction);
  if (!(len > 1e-12f)) return false;
  const float reach = std::isinf(maxDistance) ? Physics::kMaxQueryDistance
                                              : std::min(maxDistance, Physics::kMaxQueryDistance);
  if (!(reach > 0)) return false;
  const Vector3 dir = direction / len;
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
  RayCollector cb(*this, mask, colliders_, from, to);
  world_->rayTest(from, to, cb);
  cb.found.Sort();
  for (int i = 0; i < cb.found.size(); ++i) {
    const Candidate& c = cb.found[i];
    const ColliderRecord& r = colliders_[c.slot];
    if (r.kind != ShapeKind::ConcaveMesh) {
      bool inside = false;
      ClosestPointOf(r, ColliderWorld(r), from, inside);
      if (inside) continue;  // rays that start inside a collider do not hit it
    }
    if (hit) FillHit(c.slot, c.point, c.normal, static_cast<float>(c.fraction) * reach, *hit);
    return true;
  }
  return false;
}

int World::OverlapSphere(const Vector3& centre, float radius, std::span<Collider*> results, LayerMask mask) {
  Flush();
  if (!(radius >= 0)) return 0;
  struct Collect : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject*>* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
      if (proxy->m_collisionFilterGroup & (kGroupBody | kGroupStatic))
        out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
      return true;
    }
  };
  std::vector<const btCollisionObject*> objects;
  Collect cb;
  cb.out = &objects;
  const btVector3 c = ToBt(centre), ext(radius, radius, radius);
  broadphase_->aabbTest(c - ext, c + ext, cb);
  std::vector<int> slots;
  auto consider = [&](int slot) {
    const ColliderRecord& r = colliders_[slot];
    if (r.isTrigger || !mask.Contains(r.layer)) return;
    if (SphereOverlaps(r, c, radius)) slots.push_back(slot);
  };
  for (const btCollisionObject* o : objects) {
    if (o->getUserIndex2() == static_cast<int>(ObjectKind::Body)) {
      for (int s : bodies_[o->getUserIndex()].solids) consider(s);
    } else if (o->getUserIndex2() == static_cast<int>(ObjectKind::Static)) {
      consider(o->getUserIndex());
    }
  }
  std::sort(slots.begin(), slots.end(),
            [this](int x, int y) { return colliders_[x].serial < colliders_[y].serial; });
  const int n = static_cast<int>(std::min(slots.size(), results.size()));
  for (int i = 0; i < n; ++i)
    results[static_cast<std::size_t>(i)] = colliders_[slots[static_cast<std::size_t>(i)]].collider;
  return n;
}

bool World::ClosestPoint(const Collider& c, const Vector3& point, Vector3& out) {
  Flush();
  const int slot = SlotOf(c);
  if (slot < 0) return false;
  const ColliderRecord& r = colliders_[slot];
  if (!r.shape || r.refused) return false;
  bool inside = false;
  out = FromBt(ClosestPointOf(r, ColliderWorld(r), ToBt(point), inside));
  return true;
}

bool World::BodyClosestPoint(const Rigidbody& rb, const Vector3& point, Vector3& out) {
  Flush();
  const int slot = SlotOf(rb);
  if (slot < 0) return false;
  const btVector3 p = ToBt(point);
  btScalar best = BT_LARGE_FLOAT;
  for (int s : bodies_[slot].solids) {
    const ColliderRecord& r = colliders_[s];
    bool inside = false;
    const btVector3 q = ClosestPointOf(r, ColliderWorld(r), p, inside);
    const btScalar d = (q - p).length2();
    if (d < best) {
      best = d;
      out = FromBt(q);
    }
  }
  return best < BT_LARGE_FLOAT;
}

bool World::WorldBounds(const Collider& c, Bounds& out) {
  Flush();
  const int slot = SlotOf(c);
  if (slot < 0) return false;
  const ColliderRecord& r = colliders_[slot];
  if (!r.shape || !r.attached) return false;
  btVector3 lo, hi;
  r.shape->getAabb(ColliderWorld(r), lo, hi);
  out.SetMinMax(FromBt(lo), FromBt(hi));
  return true;
}

// ---- Inspection ----------------------------------------------------------------------------------------

std::uint64_t World::StateHash() const {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  };
  for (const auto& b : bodies_) {
    if (!b.rb || !b.inWorld) continue;
    const btTransform& t = b.body->getWorldTransform();
    const btQuaternion q = t.getRotation();
    const float values[] = {t.getOrigin().x(),
                            t.getOrigin().y(),
                            t.getOrigin().z(),
                            q.x(),
                            q.y(),
                            q.z(),
                            q.w(),
                            b.body->getLinearVelocity().x(),
                            b.body->getLinearVelocity().y(),
                            b.body->getLinearVelocity().z(),
                            b.body->getAngularVelocity().x(),
                            b.body->getAngularVelocity().y(),
                            b.body->getAngularVelocity().z()};
    mix(&b.serial, sizeof(b.serial));
    mix(values, sizeof(values));
  }
  return h;
}

int World::bodyCount() const {
  return static_cast<int>(
      std::count_if(bodies_.begin(), bodies_.end(), [](const BodyRecord& b) { return b.rb; }));
}

int World::colliderCount() const {
  return static_cast<int>(std::count_if(colliders_.begin(), colliders_.end(),
                                        [](const ColliderRecord& r) { return r.collider; }));
}

}  // namespace engine::physics_detail
