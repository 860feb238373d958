// The static physics API, the system's registration and the component types' registration.
#include "engine/physics/Physics.h"

#include "engine/core/Console.h"
#include "engine/core/Mesh.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/KillFloor.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace engine {

using physics_detail::World;

namespace {
// Forwards the static calls to whichever physics world is current, looked up anew each time, so no
// world pointer is kept between calls. Without a world, casts report no hit, overlaps count zero
// and gravity reads as this default. Layer pairs differ: they live in the Layers table and can be
// changed with no world running.
constexpr Vector3 kDefaultGravity{0, -9.81f, 0};
}  // namespace

void RegisterPhysics(Runtime& runtime) {
  // A second call for the same runtime finds the system and leaves it alone, so its world is not
  // doubled.
  if (runtime.GetSystem<PhysicsSystem>()) return;
  runtime.AddSystem(std::make_unique<PhysicsSystem>());
}

void RegisterPhysicsTypes() {
  auto& registry = TypeRegistry::Get();
  registry.RegisterAsset<Mesh>("Mesh");
  registry.RegisterComponent<MeshFilter>("MeshFilter");
  registry.RegisterComponent<Rigidbody>("Rigidbody");
  // Collider has a pure virtual method, so its registration must not depend on being able to
  // construct one.
  registry.RegisterComponent<Collider>("Collider");
  registry.RegisterComponent<BoxCollider>("BoxCollider");
  registry.RegisterComponent<SphereCollider>("SphereCollider");
  registry.RegisterComponent<CapsuleCollider>("CapsuleCollider");
  registry.RegisterComponent<MeshCollider>("MeshCollider");
  registry.RegisterComponent<Joint>("Joint");
  registry.RegisterComponent<KillFloor>("KillFloor");
}

Vector3 Physics::gravity() {
  if (auto* w = World::Current()) return w->gravity();
  return kDefaultGravity;
}

// Without a world the value is dropped, not remembered: a world created later still starts at the
// default gravity.
void Physics::SetGravity(const Vector3& g) {
  if (auto* w = World::Current())
    w->SetGravity(g);
  else
    Console::Warning(
        "Physics::SetGravity: no physics system is running; register physics with the runtime first");
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      LayerMask mask) {
  auto* w = World::Current();
  // With no world the result is false and `hit` keeps its old contents, so read it only after
  // true.
  return w && w->Raycast(origin, direction, maxDistance, mask, &hit);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, LayerMask mask) {
  auto* w = World::Current();
  // The null hit pointer asks for the yes or no answer alone.
  return w && w->Raycast(origin, direction, maxDistance, mask, nullptr);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, LayerMask mask) {
  auto* w = World::Current();
  return w && w->SphereCast(origin, radius, direction, maxDistance, mask, &hit);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, LayerMask mask, NearbyTriangles& nearby) {
  auto* w = World::Current();
  // The world may refill `nearby` during the cast, so each caster should keep its own.
  return w && w->SphereCast(origin, radius, direction, maxDistance, mask, &hit, &nearby);
}

int Physics::OverlapSphere(const Vector3& centre, float radius, std::span<Collider*> results,
                           LayerMask mask) {
  auto* w = World::Current();
  // Only the first returned count of entries is meaningful; with no world `results` is left as it
  // was.
  return w ? w->OverlapSphere(centre, radius, results, mask) : 0;
}

void Physics::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
  // Set without a world, the pair is not stored and has to be set again once one runs.
  if (auto* w = World::Current()) w->SetIgnore(a, b, ignore);
}

bool Physics::GetIgnoreCollision(const Collider& a, const Collider& b) {
  auto* w = World::Current();
  return w && w->GetIgnore(a, b);
}

void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  // The table changes first, since the refresh re-evaluates the world's pairs against it; the
  // other order would leave them on the old setting.
  Layers::IgnoreLayerCollision(layerA, layerB, ignore);
  if (auto* w = World::Current()) w->RefreshAllPairs();
}

bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
  // The table holds whether two layers collide, the opposite of ignoring, so a stored true comes
  // back as false.
  return !Layers::GetCollision(layerA, layerB);
}

void Physics::SyncTransforms() {
  if (auto* w = World::Current()) w->SyncTransforms();
}

}  // namespace engine
