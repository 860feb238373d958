// Scene queries and world settings of the physics step, plus the set-up entry points.
// Queries see the poses of the last step and of the last transform sync (SyncTransforms runs before every
// fixed step and before FixedUpdate); they skip triggers and take a layer mask.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Layers.h"
#include "engine/core/Math.h"
#include "engine/physics/NearbyTriangles.h"

#include <span>

namespace engine {

class Runtime;
class Collider;
class Rigidbody;
class Transform;

// Adds the physics system to a runtime (once per runtime).
void RegisterPhysics(Runtime& runtime);
// Registers Rigidbody, the colliders, MeshFilter and the Mesh asset with the type registry. Idempotent.
void RegisterPhysicsTypes();

struct RaycastHit {
  Vector3 point{0, 0, 0};   // where the ray or sphere touched the surface
  Vector3 normal{0, 0, 0};  // the surface normal there
  float distance = 0;       // how far the ray or sphere travelled
  WeakRef<Collider> collider;
  WeakRef<Rigidbody> rigidbody;  // the collider's body, null for a static one
  WeakRef<Transform> transform;  // the body's transform, else the collider's
};

class Physics {
 public:
  // Every layer but "Ignore Raycast" (2).
  static constexpr LayerMask kDefaultRaycastLayers{~(1u << 2)};
  static constexpr float kMaxQueryDistance = 1.0e5f;  // infinite queries stop here

  static Vector3 gravity();
  static void SetGravity(const Vector3& g);  // of the running world; each new world starts at (0, -9.81, 0)

  // The first collider hit along the ray. Colliders the origin is already inside are not hit.
  static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance = math::kInfinity, LayerMask mask = kDefaultRaycastLayers);
  static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = math::kInfinity,
                      LayerMask mask = kDefaultRaycastLayers);
  // The first collider the moving sphere touches; hit.distance is how far the sphere's centre travelled.
  // Colliders that already overlap the sphere at its origin are not hit.
  static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance = math::kInfinity, LayerMask mask = kDefaultRaycastLayers);
  // The same cast for a caster that casts from about the same place every step (a wheel): mesh colliders
  // are tested against the triangles `nearby` keeps around it, taken again when it leaves their box.
  static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, LayerMask mask, NearbyTriangles& nearby);
  // Colliders overlapping the sphere, written to `results` in a stable order; returns how many were found
  // (at most results.size()).
  static int OverlapSphere(const Vector3& centre, float radius, std::span<Collider*> results,
                           LayerMask mask = kDefaultRaycastLayers);

  // The two colliders stop (or start again) touching each other. Kept until one of them is destroyed.
  static void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
  static bool GetIgnoreCollision(const Collider& a, const Collider& b);
  // The layer table (Layers) with the touching pairs of the world refreshed.
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layerA, int layerB);

  // Applies transform changes made since the last step to the world now (the step does it by itself).
  static void SyncTransforms();
};

}  // namespace engine
