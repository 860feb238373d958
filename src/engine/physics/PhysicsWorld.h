// The Bullet world behind the physics components (internal to engine/physics: the only header that
// includes Bullet). Components register here; the world owns every Bullet object and mirrors the scene:
//   - a Rigidbody is one btRigidBody whose shape is a compound of its solid colliders (or the one
//     collider's own shape when it sits at the body's centre of mass);
//   - a static collider and every trigger are btCollisionObjects of their own;
//   - shapes carry the collider's record index (user index), objects their record index and kind, and
//     the owning component's packed handle as the user pointer.
// Everything is main-thread only.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Layers.h"
#include "engine/core/Math.h"
#include "engine/physics/Collision.h"
#include "engine/physics/NearbyTriangles.h"
#include "engine/physics/Physics.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace engine {
class Collider;
class Joint;
class Rigidbody;
class Mesh;
class Transform;
}  // namespace engine

namespace engine::physics_detail {

enum class ShapeKind : std::uint8_t { None, Box, Sphere, Capsule, ConvexMesh, ConcaveMesh };

// What a collider component asks for, in its object's local space (before the object's scale).
struct ShapeDesc {
  ShapeKind kind = ShapeKind::None;
  Vector3 center{0, 0, 0};
  Vector3 size{1, 1, 1};       // box
  float radius = 0.5f;         // sphere, capsule
  float height = 2.0f;         // capsule, caps included
  int direction = 1;           // capsule axis
  std::shared_ptr<Mesh> mesh;  // mesh colliders
};

// Kinds of Bullet collision objects, stored in their second user index.
enum class ObjectKind : int { Body = 0, Static = 1, Trigger = 2 };

// Broadphase groups: queries look at bodies and static colliders, never at triggers.
inline constexpr int kGroupBody = 1;
inline constexpr int kGroupStatic = 2;
inline constexpr int kGroupTrigger = 4;
inline constexpr int kGroupQuery = 8;
inline constexpr int kGroupAll = -1;

struct ColliderRecord {
  Collider* collider = nullptr;  // null: free slot
  Handle handle;
  std::uint32_t serial = 0;  // registration order: the stable order of pairs and compound children
  int body = -1;             // the body this collider belongs to (for triggers: the one they move with)
  bool isTrigger = false;
  bool ownerDirty = true;  // find the owning body again
  bool shapeDirty = true;  // build the shape again
  bool attached = false;   // in the world (as a compound child or as its own object)
  bool refused = false;    // concave mesh on a body: kept out of the world
  bool refusalReported = false;
  int layer = 0;
  int ignoreCount = 0;  // ignored pairs this collider takes part in
  std::uint64_t syncedVersion = ~std::uint64_t{0};
  Vector3 syncedScale{1, 1, 1};

  // Shape, with the object's scale applied.
  ShapeKind kind = ShapeKind::None;
  Vector3 localCenter{0, 0, 0};   // the collider's centre in its object's local space (unscaled)
  btVector3 massCentre{0, 0, 0};  // centre of the shape's volume in the shape's own frame
  btVector3 halfExtents{0, 0, 0};
  float radius = 0;
  float halfHeight = 0;  // capsule: half the distance between the cap centres
  int axis = 1;
  float volume = 0;
  std::vector<btVector3> meshTree;  // concave meshes read from the cache: the storage their tree lives in
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;  // concave meshes: the triangles Bullet reads
  std::vector<float> meshVertices;
  std::vector<int> meshIndices;

  std::unique_ptr<btCollisionObject> object;          // static colliders and triggers
  btTransform inObject = btTransform::getIdentity();  // body children: pose in the body object's frame
  int childIndex = -1;                                // body children: index in the compound
};

struct BodyRecord {
  Rigidbody* rb = nullptr;  // null: free slot
  Handle handle;
  Handle objectHandle;
  std::uint32_t serial = 0;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<int> solids;    // child colliders in compound order
  std::vector<int> triggers;  // triggers moving with this body
  btTransform bodyFromObject =
      btTransform::getIdentity();  // centre of mass and principal axes in the object frame
  btVector3 computedCentre{0, 0, 0};
  btVector3 inertiaPerKg{1, 1, 1};  // principal moments for a mass of 1 kg
  btVector3 preStepVelocity{0, 0, 0};
  bool wasActive = false;
  bool inWorld = false;
  bool compoundDirty = true;  // children, centre of mass or inertia changed: rebuild and add again
  bool kinematic = false;     // as the body is set up in Bullet
  float stillFor = 0;         // kinematic bodies: seconds since their pose was last set
  float rolling = 0;          // rolling resistance in effect, m (see Rigidbody::rollingFriction)
  float rollingImpulse = 0;   // scratch of the step: the normal impulses of its contacts, N s
  // A body of one collider that sits at its centre of mass uses that collider's shape itself: no compound.
  bool direct = false;
  std::uint32_t layers = 0;  // bit per layer of its solid colliders: queries skip bodies they cannot hit
  std::uint64_t syncedVersion = ~std::uint64_t{0};
  bool hasMovePosition = false, hasMoveRotation = false;
  Vector3 movePosition{0, 0, 0};
  Quaternion moveRotation{1, 0, 0, 0};
};

// A joint component and the Bullet constraint it stands for while both its bodies are in the world.
struct JointRecord {
  Joint* joint = nullptr;  // null: free slot
  Handle handle;
  // The bodies the frames below were taken for (a null connected handle: the world).
  Handle bodyHandle, connectedHandle;
  bool framesSet = false;
  bool orphaned = false;  // its connected body was destroyed: it never connects again
  bool reported = false;  // its set-up error was written once
  // The joint's frame in each object's world frame (unscaled); without a connected body, in the world.
  btTransform frameInA = btTransform::getIdentity();
  btTransform frameInB = btTransform::getIdentity();
  std::unique_ptr<btTypedConstraint> constraint;
  int bodyA = -1, bodyB = -1;  // body slots the constraint holds (-1: the world)
};

// One touching (or overlapping) collider pair of this step.
struct PairContact {
  std::uint64_t key = 0;  // (serial of the first collider << 32) | serial of the second
  int first = -1, second = -1;
  bool trigger = false;
  int contactBegin = 0, contactCount = 0;
};

struct RawContact {
  std::uint64_t key = 0;
  int order = 0;  // position in the manifold walk, for a deterministic sort
  int first = -1, second = -1;
  btVector3 point;
  btVector3 normal;  // towards the first collider
  float separation = 0;
  float impulse = 0;
};

// One callback to deliver, with everything resolved before any game code runs.
struct PendingEvent {
  enum Type : std::uint8_t { CollisionEnter, CollisionStay, CollisionExit, TriggerEnter, TriggerExit } type;
  struct Side {
    Handle collider;
    Handle colliderObject;
    Handle body;
    Handle bodyObject;
    Vector3 velocity{0, 0, 0};
  } a, b;
  int contactBegin = 0, contactCount = 0;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World* Current();
  static void MainThreadOnly();  // asserts in debug builds

  // Registration (from the components' OnEnable / OnDisable).
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void ColliderChanged(Collider& c);    // shape parameters or trigger flag
  void ColliderDestroyed(Collider& c);  // forget its ignored pairs
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void BodySettingsChanged(Rigidbody& rb);  // kinematic, gravity, constraints, mass
  void BodyCentreChanged(Rigidbody& rb);    // centre of mass set or reset
  void AddJoint(Joint& j);
  void RemoveJoint(Joint& j);
  bool JointConnected(const Joint& j) const;

  // Body access for the Rigidbody API (null while the body is not registered).
  btRigidBody* BulletBody(const Rigidbody& rb);
  const BodyRecord* Body(const Rigidbody& rb) const;
  BodyRecord* Body(const Rigidbody& rb);
  const ColliderRecord* Record(const Collider& c) const;
  Rigidbody* AttachedBody(const Collider& c) const;
  void SetBodyPose(Rigidbody& rb, const Vector3* position, const Quaternion* rotation);  // teleport now
  Vector3 ObjectPosition(const BodyRecord& b) const;
  Quaternion ObjectRotation(const BodyRecord& b) const;

  // Brings the Bullet side up to date with the components and the transforms.
  void Flush();
  void SyncTransforms();
  void Step(float dt);

  // Queries.
  bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, LayerMask mask,
               RaycastHit* hit);
  // With `nearby`, mesh colliders are tested against the triangles it keeps (taken again when the cast
  // leaves their box) instead of through their trees; the hit is the same.
  bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                  LayerMask mask, RaycastHit* hit, NearbyTriangles* nearby = nullptr);
  int OverlapSphere(const Vector3& centre, float radius, std::span<Collider*> results, LayerMask mask);
  // Closest point of a registered collider, as the world sees it; false when not in the world.
  bool ClosestPoint(const Collider& c, const Vector3& point, Vector3& out);
  bool WorldBounds(const Collider& c, Bounds& out);
  // The point of the body's solid colliders nearest to `point`; false when it has none in the world.
  bool BodyClosestPoint(const Rigidbody& rb, const Vector3& point, Vector3& out);

  void SetIgnore(Collider& a, Collider& b, bool ignore);
  bool GetIgnore(const Collider& a, const Collider& b) const;
  void RefreshAllPairs();  // after the layer table changed

  Vector3 gravity() const;
  void SetGravity(const Vector3& g);
  // Dynamic bodies whose centre of mass falls below this height (world y, m) are stopped and put to
  // sleep: they cost the step nothing until their pose or velocity is set again. -infinity: no floor.
  float killFloor() const { return killFloor_; }
  void SetKillFloor(float y) { killFloor_ = y; }

  std::uint64_t StateHash() const;
  std::int64_t stepCount() const { return stepCount_; }
  int bodyCount() const;
  int colliderCount() const;
  int jointCount() const;  // constraints in the world now

  // Used by the Bullet callbacks.
  bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const;
  bool ShapePairAllowed(const btCollisionShape* a, const btCollisionShape* b) const;
  void ApplyDrag(float dt);
  int ColliderOfHit(const btCollisionObject* object, int childIndex) const;
  // The collider every contact of the object belongs to, or kPerPoint for a compound (ask per point).
  static constexpr int kPerPoint = -2;
  int SingleColliderOf(const btCollisionObject* object) const;
  // Whether a query with this mask could hit anything of the object (checked before any shape test).
  bool QueryMayHit(const btCollisionObject* object, LayerMask mask) const;
  // Exact sweep of a sphere against a concave mesh collider (world space, dir of unit length): the first
  // touch within `length`, as a distance, point and normal.
  bool SweepSphereAgainstMesh(int slot, const btVector3& from, const btVector3& dir, btScalar length,
                              btScalar radius, btScalar& distance, btVector3& point, btVector3& normal,
                              NearbyTriangles* nearby = nullptr) const;
  // Counts changes of mesh colliders (built, attached, detached, moved) in any world: kept triangles
  // taken before the last change are stale.
  static std::uint64_t MeshEpoch() { return meshEpoch_; }
  static void MeshesChanged() { ++meshEpoch_; }

 private:
  struct Filter;
  struct Side;

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<Filter> filter_;

  std::vector<ColliderRecord> colliders_;
  std::vector<int> freeColliders_;
  std::vector<BodyRecord> bodies_;
  std::vector<int> freeBodies_;
  std::vector<JointRecord> joints_;
  std::uint32_t nextSerial_ = 1;
  static std::uint64_t meshEpoch_;
  bool dirty_ = true;
  bool allOwnersDirty_ = false;
  std::int64_t stepCount_ = 0;
  float killFloor_ = -std::numeric_limits<float>::infinity();

  // Ignored collider pairs, by packed handles (smaller first), sorted.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ignored_;

  // Per-step buffers, kept between steps so that a steady state allocates nothing.
  std::vector<RawContact> raw_, rawSorted_;
  // Runs of consecutive contacts of one pair in the manifold walk (what the contact sort moves).
  struct ContactRun {
    std::uint64_t key;
    int begin, count;
  };
  std::vector<ContactRun> runs_;
  std::vector<PairContact> pairs_, previousPairs_;
  std::vector<PendingEvent> events_;
  Collision deliveryA_, deliveryB_;

  // Helpers.
  int SlotOf(const Collider& c) const;
  int SlotOf(const Rigidbody& rb) const;
  int ResolveOwner(const Collider& c) const;
  void ApplySettings(BodyRecord& b);
  void ParkFallenBodies();
  void ApplyRollingResistance();
  float RollingFrictionOf(const BodyRecord& b) const;
  void Moved(BodyRecord& b);           // its pose was set from outside: it wakes
  void RestKinematicBodies(float dt);  // kinematic bodies left alone long enough fall asleep
  void Detach(int slot);
  void Attach(int slot);
  void BuildShape(int slot);
  void RebuildBody(int slot);
  void RemoveBodyFromWorld(BodyRecord& b);
  // Joints: constraints are taken out before either of their bodies leaves the world and put back at
  // the end of the next flush, from frames kept in the objects' own spaces.
  void BuildJoints();
  void BuildJoint(JointRecord& r);
  void DropJoint(JointRecord& r);
  void DropJointsOf(const BodyRecord& b);
  void ForgetJoints();  // the world goes: every joint is left unregistered
  void AddBodyToWorld(BodyRecord& b);
  void RefreshObject(int colliderSlot);
  btTransform ColliderWorldFromTransform(const ColliderRecord& r) const;
  btTransform ColliderWorld(const ColliderRecord& r) const;
  btTransform ObjectWorld(const BodyRecord& b) const;
  void WriteBack();
  void GatherContacts();
  void BuildEvents();
  void Deliver();
  void DeliverCollision(const PendingEvent& e, bool sideA);
  void DeliverTrigger(const PendingEvent& e, bool sideA);
  bool IsIgnored(const ColliderRecord& a, const ColliderRecord& b) const;
  bool SphereOverlaps(const ColliderRecord& r, const btVector3& centre, float radius,
                      const NearbyTriangles* nearby = nullptr) const;
  // The kept triangles of collider `slot` covering the mesh-frame box lo..hi, taken afresh when stale or
  // too small; null when the collider is no mesh.
  const NearbyTriangles::Entry* NearbyEntry(NearbyTriangles& nearby, int slot, const btVector3& lo,
                                            const btVector3& hi) const;
  static const NearbyTriangles::Entry* FindNearby(const NearbyTriangles& nearby, int slot,
                                                  std::uint32_t serial, const btVector3& lo,
                                                  const btVector3& hi);
  btVector3 ClosestPointOf(const ColliderRecord& r, const btTransform& world, const btVector3& p,
                           bool& inside) const;
  void FillHit(int slot, const btVector3& point, const btVector3& normal, float distance,
               RaycastHit& hit) const;
};

// Conversions.
inline btVector3 ToBt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

}  // namespace engine::physics_detail
