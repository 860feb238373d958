// Queries against the world: sphere casts, ray casts, sphere overlaps, closest points and bounds.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Mesh.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/QueryBuffer.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereSweep.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace engine::physics_detail {

// Answers casts, overlaps and closest-point questions about the registered colliders. The public
// queries call Flush first, so that Bullet matches the scene before anything is tested. Broadphase
// walks find objects, QueryMayHit rejects those the mask rules out, and the exact tests follow.
// Casts collect all candidates, sort them and report the first that was not already touched by the
// sphere, or did not already contain the ray's origin, at the start. Static concave meshes take
// their own path in sphere casts, either through their tree or through triangles kept in a
// NearbyTriangles, which stay valid only while meshEpoch_ is unchanged.
bool World::QueryMayHit(const btCollisionObject* object, LayerMask mask) const {
  const int slot = object->getUserIndex();
  switch (object->getUserIndex2()) {
    case static_cast<int>(ObjectKind::Body):
      // A body's bits are the union of its solids' layers, so passing here is only a first filter.
      // A body with layers 0 and 3 passes a mask of layer 3 alone, and a hit on its layer 0
      // collider must still be rejected by the collectors.
      return slot >= 0 && slot < static_cast<int>(bodies_.size()) && (bodies_[slot].layers & mask.value) != 0;
    case static_cast<int>(ObjectKind::Static):
      return slot >= 0 && slot < static_cast<int>(colliders_.size()) && mask.Contains(colliders_[slot].layer);
    default:
      return false;
  }
}

// ---- Queries -------------------------------------------------------------------------------------------

btVector3 World::ClosestPointOf(const ColliderRecord& r, const btTransform& world, const btVector3& p,
                                bool& inside) const {
  inside = false;
  // In the collider's own frame the shape is centred on the origin and aligned with the axes,
  // which keeps the cases below simple. A point inside the shape is returned unchanged, with
  // inside set.
  const btVector3 local = world.invXform(p);
  switch (r.kind) {
    case ShapeKind::Box: {
      const btVector3& he = r.halfExtents;
      // Clamping each axis gives the nearest point of the box: with half extents of 1, (3, 0.5, 0)
      // becomes (1, 0.5, 0).
      const btVector3 q(std::clamp(local.x(), -he.x(), he.x()), std::clamp(local.y(), -he.y(), he.y()),
                        std::clamp(local.z(), -he.z(), he.z()));
      // An exact comparison works here because clamp returns a value within range unchanged.
      if (q == local) {
        inside = true;
        return p;
      }
      return world * q;
    }
    case ShapeKind::Sphere: {
      const btScalar len = local.length();
      // The centre itself counts as inside, so the division below never sees a zero length. With
      // radius 2 and length 5 the point is scaled by 0.4.
      if (len <= r.radius) {
        inside = true;
        return p;
      }
      return world * (local * (r.radius / len));
    }
    case ShapeKind::Capsule: {
      // s is the nearest point on the segment between the cap centres, and from there the capsule
      // is handled like a sphere. For axis 1, half height 1 and radius 0.5, the point (2, 0.4, 0)
      // gives s = (0, 0.4, 0) and the result (0.5, 0.4, 0).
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
      // A sphere of radius zero stands for the point, so the hull distance comes from Bullet's
      // convex pair test.
      btSphereShape point(0);
      btVoronoiSimplexSolver simplex;
      btGjkEpaPenetrationDepthSolver epa;
      btGjkPairDetector gjk(static_cast<const btConvexShape*>(r.shape.get()), &point, &simplex, &epa);
      btGjkPairDetector::ClosestPointInput input;
      input.m_transformA = world;
      input.m_transformB = btTransform(btQuaternion::getIdentity(), p);
      btPointCollector out;
      gjk.getClosestPoints(input, out, nullptr);
      // No result is treated like penetration: the point counts as inside.
      if (!out.m_hasResult || out.m_distance <= 0) {
        inside = true;
        return p;
      }
      // The collector reports the point on the second shape, which is p itself, and a normal
      // towards the hull; moving along it by the distance lands on the hull.
      return out.m_pointInWorld + out.m_normalOnBInWorld * out.m_distance;
    }
    // Concave meshes end up here: they get the point back with inside false, so callers that need
    // a real mesh test must do it themselves, as SphereOverlaps does.
    default:
      return p;
  }
}

namespace {

// Collects a mesh's triangles in a box, in its tree's order, with the planes that rule them out. The tree
// offers every triangle whose own box overlaps; a long thin one on a bend may still lie wholly beside the
// box, beyond one of its planes, and is left out.
struct NearbyCollector : btTriangleCallback {
  std::vector<NearbyTriangles::Triangle>* out = nullptr;
  btVector3 centre, half;  // the box
  // Whether the box lies wholly beyond the plane n . x = offset (n of any length: no square roots, the
  // slack scales with |n| and is compared squared).
  bool Beyond(const btVector3& n, btScalar offset) const {
    // How far the box extends from its centre along n, in units of |n|.
    const btScalar reach =
        std::abs(n.x()) * half.x() + std::abs(n.y()) * half.y() + std::abs(n.z()) * half.z();
    // The gap between box and plane, also multiplied by |n|. For a box of half size 1 at the
    // origin, n = (0, -2, 0) and offset -4 give 0 + 4 - 2 = 2, a real gap of 1.
    const btScalar d = n.dot(centre) - offset - reach;
    return d > 0 && d * d > kRuleOutSlack * kRuleOutSlack * n.length2();
  }
  bool BesideBox(const btVector3* tri) const {
    const btVector3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
    // A triangle without area has no usable normal, so it is kept rather than ruled out.
    if (!(n.length2() > btScalar(1e-24))) return false;
    const btScalar offset = n.dot(tri[0]);
    // The box may lie on either side of the triangle's plane, so both orientations are tried.
    if (Beyond(n, offset) || Beyond(-n, -offset)) return true;
    for (int k = 0; k < 3; ++k) {
      // The edge crossed with the normal points out of the triangle, so only being beyond it on
      // that side rules the box out.
      const btVector3 m = (tri[(k + 1) % 3] - tri[k]).cross(n);
      if (Beyond(m, m.dot(tri[k]))) return true;
    }
    return false;
  }
  void processTriangle(btVector3* tri, int, int) override {
    if (BesideBox(tri)) return;
    NearbyTriangles::Triangle t{};
    TrianglePlanes planes;
    // Flatness is decided by MakeTrianglePlanes itself, since its planes are stored only when it
    // succeeds.
    const bool flat = !MakeTrianglePlanes(tri, planes);
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) t.corners[3 * k + a] = tri[k][a];
    if (flat) {
      // Nothing rules a triangle without area out: zero normals, and edge planes no point is beyond.
      for (auto& e : t.edges) e[3] = BT_LARGE_FLOAT;
    } else {
      for (int a = 0; a < 3; ++a) t.plane[a] = planes.normal[a];
      t.plane[3] = planes.offset;
      for (int k = 0; k < 3; ++k) {
        for (int a = 0; a < 3; ++a) t.edges[k][a] = planes.edgeNormal[k][a];
        t.edges[k][3] = planes.edgeOffset[k];
      }
    }
    out->push_back(t);
  }
};

btVector3 Corner(const NearbyTriangles::Triangle& t, int k) {
  return btVector3(t.corners[3 * k], t.corners[3 * k + 1], t.corners[3 * k + 2]);
}

// Undoes the packing done in processTriangle; the two must agree on the layout, with the offset in
// the fourth element.
TrianglePlanes Planes(const NearbyTriangles::Triangle& t) {
  TrianglePlanes p;
  p.normal = btVector3(t.plane[0], t.plane[1], t.plane[2]);
  p.offset = t.plane[3];
  for (int k = 0; k < 3; ++k) {
    p.edgeNormal[k] = btVector3(t.edges[k][0], t.edges[k][1], t.edges[k][2]);
    p.edgeOffset[k] = t.edges[k][3];
  }
  return p;
}

bool Covers(const NearbyTriangles::Entry& e, const btVector3& lo, const btVector3& hi) {
  for (int a = 0; a < 3; ++a)
    if (lo[a] < e.lo[a] || hi[a] > e.hi[a]) return false;
  return true;
}

}  // namespace

// An entry is usable only if all four conditions hold. The serial guards against a reused slot,
// the epoch against any mesh change since the triangles were taken, and the box against a query
// reaching outside them. The epoch is shared, so one changed mesh makes the entries of all meshes
// stale.
const NearbyTriangles::Entry* World::FindNearby(const NearbyTriangles& nearby, int slot, std::uint32_t serial,
                                                const btVector3& lo, const btVector3& hi) {
  for (const auto& e : nearby.entries_)
    if (e.slot == slot && e.serial == serial && e.epoch == meshEpoch_ && Covers(e, lo, hi)) return &e;
  return nullptr;
}

// Returns kept triangles or refills an entry. The pointer refers into nearby, and a later call may
// overwrite that entry, so use it before asking for another mesh.
const NearbyTriangles::Entry* World::NearbyEntry(NearbyTriangles& nearby, int slot, const btVector3& lo,
                                                 const btVector3& hi) const {
  const ColliderRecord& r = colliders_[static_cast<std::size_t>(slot)];
  if (r.kind != ShapeKind::ConcaveMesh || !r.shape) return nullptr;
  if (const auto* kept = FindNearby(nearby, slot, r.serial, lo, hi)) return kept;
  // Taken afresh: into this collider's entry if it has one, else into the next in turn.
  NearbyTriangles::Entry* e = nullptr;
  // A stale or too small entry of the same collider is refilled in place, so one mesh does not
  // occupy several entries.
  for (auto& candidate : nearby.entries_)
    if (candidate.slot == slot && candidate.serial == r.serial) e = &candidate;
  if (!e) {
    // Entries are replaced in turn, wrapping at kMeshes, whatever their last use.
    e = &nearby.entries_[nearby.nextEntry_ % NearbyTriangles::kMeshes];
    nearby.nextEntry_ = (nearby.nextEntry_ + 1) % NearbyTriangles::kMeshes;
  }
  e->slot = slot;
  e->serial = r.serial;
  e->epoch = meshEpoch_;
  // The box is taken larger than asked for, so a query that moves by less than the margin is still
  // covered and needs no new tree walk.
  const btVector3 margin(NearbyTriangles::kMargin, NearbyTriangles::kMargin, NearbyTriangles::kMargin);
  const btVector3 boxLo = lo - margin, boxHi = hi + margin;
  for (int a = 0; a < 3; ++a) {
    e->lo[a] = boxLo[a];
    e->hi[a] = boxHi[a];
  }
  e->triangles.clear();  // keeps its room: refilling allocates only when the box holds more than before
  NearbyCollector collect;
  collect.out = &e->triangles;
  collect.centre = (boxLo + boxHi) * btScalar(0.5);
  collect.half = (boxHi - boxLo) * btScalar(0.5);
  // The recorded bounds and the walked box must be the same, or Covers would vouch for triangles
  // that were never collected.
  static_cast<const btConcaveShape*>(r.shape.get())->processAllTriangles(&collect, boxLo, boxHi);
  return e;
}

bool World::SweepSphereAgainstMesh(int slot, const btVector3& from, const btVector3& dir, btScalar length,
                                   btScalar radius, btScalar& distance, btVector3& point, btVector3& normal,
                                   NearbyTriangles* nearby) const {
  const ColliderRecord& r = colliders_[static_cast<std::size_t>(slot)];
  if (r.kind != ShapeKind::ConcaveMesh || !r.shape) return false;
  const btTransform world = ColliderWorld(r);
  SphereSweep sweep;
  // The sweep runs in the mesh's frame, so the triangles need no transforming. The transform only
  // rotates and moves, which keeps radius and distances valid; for the direction, the transposed
  // basis is the inverse rotation.
  sweep.from = world.invXform(from);
  sweep.dir = world.getBasis().transpose() * dir;
  sweep.radius = radius;
  // Starts at the full length and is read back as the touch distance, so a touch beyond the end of
  // the path does not count.
  sweep.best = length;
  const btVector3 ext(radius, radius, radius);
  const btVector3 to = sweep.from + sweep.dir * length;
  if (nearby) {
    // The box spans both ends of the path and is widened by the radius, so it holds everything the
    // sphere passes through.
    btVector3 lo = sweep.from, hi = sweep.from;
    lo.setMin(to);
    hi.setMax(to);
    // Cannot be null here, as the check at the top already returned for anything but a built
    // concave mesh.
    const NearbyTriangles::Entry* e = NearbyEntry(*nearby, slot, lo - ext, hi + ext);
    btVector3 tri[3];
    for (const auto& t : e->triangles) {
      // The planes are checked only against the path up to the best touch so far, so triangles
      // beyond it are skipped before the costlier exact test.
      if (!SweepMayTouch(Planes(t), sweep.from, sweep.from + sweep.dir * sweep.best, radius)) continue;
      for (int k = 0; k < 3; ++k) tri[k] = Corner(t, k);
      sweep.Test(tri);
    }
  } else {
    static_cast<btBvhTriangleMeshShape*>(r.shape.get())->performConvexcast(&sweep, sweep.from, to, -ext, ext);
  }
  // Without a hit the output arguments are left as they were.
  if (!sweep.hit) return false;
  distance = sweep.best;
  point = world * sweep.point;
  normal = world.getBasis() * sweep.normal;
  return true;
}

bool World::SphereOverlaps(const ColliderRecord& r, const btVector3& centre, float radius,
                           const NearbyTriangles* nearby) const {
  const btTransform world = ColliderWorld(r);
  if (r.kind == ShapeKind::ConcaveMesh) {
    if (!r.shape) return false;
    TriangleOverlap cb;
    cb.centre = world.invXform(centre);
    cb.radiusSqr = radius * radius;
    const btVector3 ext(radius, radius, radius);
    // This only looks and never refills: if no entry covers the sphere, the tree is walked
    // instead. After a sweep with the same radius, the box taken for it contains the start
    // position, so the entry can usually be reused.
    const NearbyTriangles::Entry* e =
        nearby ? FindNearby(*nearby, r.shape->getUserIndex(), r.serial, cb.centre - ext, cb.centre + ext)
               : nullptr;
    if (e) {
      btVector3 tri[3];
      for (const auto& t : e->triangles) {
        // Start and end are the same, which turns the sweep filter into a test of a sphere at
        // rest.
        if (!SweepMayTouch(Planes(t), cb.centre, cb.centre, radius)) continue;
        for (int k = 0; k < 3; ++k) tri[k] = Corner(t, k);
        cb.Test(tri);
        if (cb.found) break;
      }
    } else {
      static_cast<const btConcaveShape*>(r.shape.get())
          ->processAllTriangles(&cb, cb.centre - ext, cb.centre + ext);
    }
    return cb.found;
  }
  bool inside = false;
  const btVector3 q = ClosestPointOf(r, world, centre, inside);
  // The comparison is strict, so a sphere that exactly touches does not overlap: distance 0.5 with
  // radius 0.5 is false. The inside flag is needed for radius zero, where 0 < 0 would fail for a
  // point within the shape.
  return inside || (q - centre).length2() < btScalar(radius) * radius;
}

void World::FillHit(int slot, const btVector3& point, const btVector3& normal, float distance,
                    RaycastHit& hit) const {
  const ColliderRecord& r = colliders_[slot];
  hit.point = FromBt(point);
  const btScalar len = normal.length();
  // A normal of zero length stays zero instead of being divided by zero.
  hit.normal = len > 0 ? FromBt(normal / len) : Vector3(0.0f);
  hit.distance = distance;
  hit.collider = r.collider;
  Rigidbody* rb = r.body >= 0 ? bodies_[r.body].rb : nullptr;
  hit.rigidbody = rb;
  // For a collider on a body the transform is the body's, not that of the collider's own object.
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
  NearbyTriangles* nearby = nullptr;
  // Mutable because needsCollision is const, yet stores mesh hits here.
  mutable CandidateSet found;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!ConvexResultCallback::needsCollision(proxy) || !world.QueryMayHit(object, mask)) return false;
    // Only static objects can be concave meshes, since such a mesh on a body is refused; bodies go
    // straight to Bullet's test.
    if (object->getUserIndex2() != static_cast<int>(ObjectKind::Static)) return true;
    const int slot = object->getUserIndex();
    const ColliderRecord& rec = colliders[static_cast<std::size_t>(slot)];
    if (rec.kind != ShapeKind::ConcaveMesh) return true;
    // Meshes are swept here, exactly, and Bullet's own cast skips them.
    btScalar distance;
    btVector3 point, normal;
    // The distance is divided by the length so that mesh hits sort on the same scale as Bullet's
    // fractions: 2 along a path of 8 is 0.25.
    if (world.SweepSphereAgainstMesh(slot, from, dir, length, radius, distance, point, normal, nearby))
      found.Offer(slot, rec.serial, distance / length, point, normal);
    return false;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    // For a compound, Bullet passes the child's index in the triangle index. Simple shapes give no
    // shape info, and ColliderOfHit does not need the index for them.
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    const int slot = world.ColliderOfHit(r.m_hitCollisionObject, child);
    if (slot < 0) return m_closestHitFraction;
    const ColliderRecord& rec = colliders[static_cast<std::size_t>(slot)];
    // QueryMayHit looked at the whole body; this checks the layer of the collider actually hit.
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
    // Rays pass through mesh triangles seen from behind.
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
    // Bullet gives only a fraction for rays, so the point is interpolated: 0.3 of the way from 0
    // to 10 is 3.
    found.Offer(slot, rec.serial, r.m_hitFraction, rayFrom.lerp(rayTo, r.m_hitFraction), normal);
    // Returning the unchanged fraction keeps the ray at full length, so farther hits are still
    // reported in case the nearest is skipped for containing the origin.
    return m_closestHitFraction;
  }
};

// The broadphase walk of a sphere sweep, the one the world's general convex sweep makes (each object whose
// box the swept box meets, nearest along the way first, tested exactly by the world's own single-object
// query), without first working out how far a turning shape's box grows: a sphere does not turn, so the
// swept box is the sphere's own box carried along the line.
struct SphereSweepWalk : btBroadphaseRayCallback {
  SphereSweepWalk(const btSphereShape& s, const btTransform& a, const btTransform& b,
                  btCollisionWorld::ConvexResultCallback& r)
      : sphere(s), from(a), to(b), result(r) {
    const btVector3 along = to.getOrigin() - from.getOrigin();
    // Needs a path of non-zero length, which SphereCast ensures by rejecting zero directions and
    // reaches that are not positive.
    const btVector3 dir = along.normalized();
    for (int i = 0; i < 3; ++i) {
      // An axis the path does not move along would divide by zero, so a very large number takes
      // the place of the inverse.
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < btScalar(0);
    }
    // With dir of unit length this is the length of the path, the limit of the tree walk.
    m_lambda_max = dir.dot(along);
  }
  bool process(const btBroadphaseProxy* proxy) override {
    if (result.m_closestHitFraction == btScalar(0)) return false;
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    // For static concave meshes this call does the whole sweep and returns false, so Bullet's own
    // test below is not run for them.
    if (result.needsCollision(object->getBroadphaseHandle()))
      btCollisionWorld::objectQuerySingle(&sphere, from, to, object, object->getCollisionShape(),
                                          object->getWorldTransform(), result, 0);
    return true;
  }
  const btSphereShape& sphere;
  btTransform from, to;
  btCollisionWorld::ConvexResultCallback& result;
};

}  // namespace

bool World::SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                       LayerMask mask, RaycastHit* hit, NearbyTriangles* nearby) {
  MainThreadOnly();
  Flush();
  const float len = glm::length(direction);
  // Written as negations so that NaN fails as well; an infinite radius is rejected separately.
  if (!(len > 1e-12f) || !(radius >= 0) || !std::isfinite(radius)) return false;
  const float reach = std::isinf(maxDistance) ? Physics::kMaxQueryDistance
                                              : std::min(maxDistance, Physics::kMaxQueryDistance);
  if (!(reach > 0)) return false;
  const Vector3 dir = direction / len;
  // A zero radius is raised to 0.0001, so the cast still has a sphere with some size.
  const float castRadius = std::max(radius, 1e-4f);
  btSphereShape sphere(castRadius);
  const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
  const btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * reach));
  SweepCollector cb(*this, mask, colliders_);
  cb.from = ToBt(origin);
  cb.dir = ToBt(dir);
  cb.length = reach;
  cb.radius = castRadius;
  cb.nearby = nearby;
  SphereSweepWalk walk(sphere, from, to, cb);
  btVector3 boxLo, boxHi;
  // The sphere's box around the origin is what the tree walk adds to each node, which makes the
  // ray test a box sweep.
  sphere.getAabb(btTransform::getIdentity(), boxLo, boxHi);
  broadphase_->rayTest(from.getOrigin(), to.getOrigin(), walk, boxLo, boxHi);
  cb.found.Sort();
  const btVector3 centre = ToBt(origin);
  for (int i = 0; i < cb.found.size(); ++i) {
    const Candidate& c = cb.found[i];
    // Colliders the sphere already touches at its start are passed over, and the next one along
    // the way is reported. This is why the collector keeps all hits instead of only the nearest.
    if (SphereOverlaps(colliders_[c.slot], centre, castRadius, nearby)) continue;
    // The distance is how far the sphere's centre travels, not how far the touch point is: a
    // fraction of 0.25 with reach 20 gives 5. With a null hit the call only answers whether
    // something is in the way.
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
  // An infinite distance becomes the longest the world supports, since Bullet needs a finite end
  // point. A NaN distance passes through min and fails the check below.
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
    // ClosestPointOf never reports inside for a concave mesh, so the test would achieve nothing
    // there.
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
      // The box test has no filter of its own, so triggers are dropped here by their group.
      if (proxy->m_collisionFilterGroup & (kGroupBody | kGroupStatic))
        out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
      return true;
    }
  };
  std::vector<const btCollisionObject*> objects;
  Collect cb;
  cb.out = &objects;
  const btVector3 c = ToBt(centre), ext(radius, radius, radius);
  // Compares boxes only; the exact test follows in consider.
  broadphase_->aabbTest(c - ext, c + ext, cb);
  std::vector<int> slots;
  auto consider = [&](int slot) {
    const ColliderRecord& r = colliders_[slot];
    if (r.isTrigger || !mask.Contains(r.layer)) return;
    if (SphereOverlaps(r, c, radius)) slots.push_back(slot);
  };
  for (const btCollisionObject* o : objects) {
    if (o->getUserIndex2() == static_cast<int>(ObjectKind::Body)) {
      // The broadphase knows a body as one object, so each solid is checked on its own, with its
      // own layer.
      for (int s : bodies_[o->getUserIndex()].solids) consider(s);
    } else if (o->getUserIndex2() == static_cast<int>(ObjectKind::Static)) {
      consider(o->getUserIndex());
    }
  }
  // Tree order can vary, so results are sorted by registration. When the span is too small the
  // earliest registered colliders win: five overlaps and room for three give the first three and
  // return 3.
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
  // A refused collider can still have a shape, but it is not in the world.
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
    // Squared distances are enough for comparing. A solid containing the point gives 0 and cannot
    // be beaten, and a tie keeps the earlier solid in the list.
    if (d < best) {
      best = d;
      out = FromBt(q);
    }
  }
  // Without solids best never changes, so the result is false and out is left alone.
  return best < BT_LARGE_FLOAT;
}

bool World::WorldBounds(const Collider& c, Bounds& out) {
  Flush();
  const int slot = SlotOf(c);
  if (slot < 0) return false;
  const ColliderRecord& r = colliders_[slot];
  if (!r.shape || !r.attached) return false;
  btVector3 lo, hi;
  // The box is aligned with the world axes, so a turned collider gets a larger one: a cube of side
  // 2 turned 45 degrees about one axis spans about 2.83 on the other two.
  r.shape->getAabb(ColliderWorld(r), lo, hi);
  out.SetMinMax(FromBt(lo), FromBt(hi));
  return true;
}

}  // namespace engine::physics_detail
