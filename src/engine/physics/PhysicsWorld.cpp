// The Bullet world: its set-up and tear-down, the Bullet callbacks it installs, access to the records,
// gravity and the state hash. Registration, sync, the step, contacts, pair rules and queries each have
// a file of their own (PhysicsWorld*.cpp).
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Task.h"
#include "engine/physics/PhysicsWorldDetail.h"
#include "engine/physics/Rigidbody.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cassert>

namespace engine::physics_detail {

namespace {

// Builds and tears down the Bullet world, installs the engine's callbacks in it and maps
// components to their records. A component stores a slot into bodies_ or colliders_, with -1
// meaning unregistered, and a record with a null component is passed over by the loops here.
// Bullet's child-pair callbacks are plain functions with no user pointer, so they find the world
// through this global, while the broadphase filter and the tick callback carry their own pointer.
World* g_current = nullptr;

// The broadphase only sees whole objects, so pairs of child shapes inside compounds need this
// separate check. Without a current world they are let through.
bool ChildPairCallback(const btCollisionShape* a, const btCollisionShape* b) {
  return g_current ? g_current->ShapePairAllowed(a, b) : true;
}

// Replaces Bullet's default, which multiplies the two values: 0.4 and 0.8 give 0.6 here instead of
// 0.32.
btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}

void PreTick(btDynamicsWorld* world, btScalar dt) {
  // The user info is the World passed to setInternalTickCallback in the constructor.
  static_cast<World*>(world->getWorldUserInfo())->ApplyDrag(dt);
}

}  // namespace

// ---- Broadphase filter ----------------------------------------------------------------------------------

struct World::Filter : btOverlapFilterCallback {
  explicit Filter(World* w) : world(w) {}
  World* world;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    // A negative second user index, or a missing object, means the engine's pair rules cannot be
    // applied. Bullet's usual test decides instead, and both sides have to accept each other.
    if (!a || !b || a->getUserIndex2() < 0 || b->getUserIndex2() < 0)
      return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
             (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
    return world->PairAllowed(a, b);
  }
};

// ---- Set-up and tear-down ------------------------------------------------------------------------------

std::uint64_t World::meshEpoch_ = 0;

World* World::Current() { return g_current; }

void World::MainThreadOnly() {
  assert(MainThreadQueue::IsMainThread() && "physics is used from the main thread only");
}

namespace {
constexpr int kManifoldPoolSize = 1024;
}  // namespace

World::World() {
  // Bullet threads a free list through its pools when it creates them, touching every page: 4096 slots
  // each cost a start a few thousand page faults. A level keeps a few hundred pairs in contact; beyond the
  // pool Bullet takes memory from the heap.
  btDefaultCollisionConstructionInfo pools;
  pools.m_defaultMaxPersistentManifoldPoolSize = kManifoldPoolSize;
  pools.m_defaultMaxCollisionAlgorithmPoolSize = kManifoldPoolSize;
  config_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                     config_.get());
  world_->setGravity(btVector3(0, btScalar(-9.81), 0));
  gDeactivationTime = kSleepAfter;  // Bullet keeps this for every world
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
  rawSorted_.reserve(1024);
  runs_.reserve(256);
  pairs_.reserve(256);
  previousPairs_.reserve(256);
  events_.reserve(256);
  g_current = this;
  MeshesChanged();  // triangles kept from an earlier world name slots of that world
}

World::~World() {
  // Components outlive the world in some tear-downs: leave them unregistered, with their last velocities.
  ForgetJoints();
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

// ---- Records -------------------------------------------------------------------------------------------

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
  // While either flag is set the recorded body may be out of date, so the owner is worked out
  // afresh. The caller thus gets the right body even between a change and the update of the
  // record.
  if (r.ownerDirty || allOwnersDirty_) {
    const int owner = ResolveOwner(c);
    return owner >= 0 ? bodies_[owner].rb : nullptr;
  }
  return r.body >= 0 ? bodies_[r.body].rb : nullptr;
}

Vector3 World::gravity() const { return FromBt(world_->getGravity()); }

void World::SetGravity(const Vector3& g) {
  world_->setGravity(ToBt(g));
  // Bullet keeps a gravity value in each body, so changing the world's alone is not enough. Bodies
  // that have gravity switched off or are kinematic are left out.
  for (auto& b : bodies_)
    if (b.rb && b.rb->useGravity_ && !b.kinematic) b.body->setGravity(ToBt(g));
}

// ---- Inspection ----------------------------------------------------------------------------------------

std::uint64_t World::StateHash() const {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Each byte is mixed in by xor and then multiplication, so the result depends on the order of
    // the bytes as well as their values.
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  };
  for (const auto& b : bodies_) {
    // Empty slots and bodies outside the Bullet world do not count towards the state.
    if (!b.rb || !b.inWorld) continue;
    const btTransform& t = b.body->getWorldTransform();
    const btQuaternion q = t.getRotation();
    // The components are copied out one by one because Bullet's vectors carry a fourth, unused
    // number that must not affect the hash.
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
    // The serial ties the values to their body, so two bodies that swap states change the hash.
    mix(&b.serial, sizeof(b.serial));
    mix(values, sizeof(values));
  }
  return h;
}

int World::bodyCount() const {
  // Counts slots that still have a component, so empty slots are left out, but a body that is
  // registered without being in the Bullet world is included.
  return static_cast<int>(
      std::count_if(bodies_.begin(), bodies_.end(), [](const BodyRecord& b) { return b.rb; }));
}

int World::colliderCount() const {
  return static_cast<int>(std::count_if(colliders_.begin(), colliders_.end(),
                                        [](const ColliderRecord& r) { return r.collider; }));
}

}  // namespace engine::physics_detail
