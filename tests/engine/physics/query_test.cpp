// Scene queries: sphere casts and rays, with start overlaps, masks, triggers and mesh ground.
#include "PhysicsTestKit.h"

#include "support/PhysicsScenarios.h"

#include "engine/physics/MeshCollider.h"

namespace physics_test {
namespace {

// Casts spheres and rays into small scenes and checks the distance, point, normal and objects
// reported, then does the same for overlap lists, closest points and bounds. The table-driven
// casts run against both a box and a mesh ground with one set of expected answers, so the two
// kinds of collider must agree. A second table aims at the face, an edge and a corner of a single
// turned triangle, where exact answers can be worked out by hand. Distances are how far the
// sphere's centre travels, not how far away the surface is.
constexpr int kGroundLayer = 8;
constexpr int kBlockerLayer = 10;

enum class GroundKind { Box, Mesh };

// Casts go straight down. For a miss the object, distance and normal are placeholders, since the
// test returns before reading them.
struct CastCase {
  const char* name;
  bool sphere;  // sphere cast, else ray
  Vector3 origin;
  // Zero for rays, which do not use it.
  float radius;
  float maxDistance;
  LayerMask mask;
  bool hits;
  const char* object;  // expected collider's object
  // Travel of the centre: from y = 5 with radius 0.5 onto ground at 0 it is 4.5, while a ray from
  // there travels 5.
  float distance;
  Vector3 normal;
};

// Stands above the case table because objects at namespace scope in one file are initialised in
// the order they are defined, and the table copies this value.
const LayerMask kAll = LayerMask::Everything();

class CastTest : public PhysicsTest, public ::testing::WithParamInterface<std::tuple<GroundKind, CastCase>> {
 protected:
  // Both kinds of ground have their surface at y = 0 and the same name and layer, so a case need
  // not know which one it runs on.
  void BuildScene(GroundKind kind) {
    if (kind == GroundKind::Box) {
      Ground(0, kGroundLayer);
    } else {
      auto& g = GameObject::Create(GameObjectDef{.name = "Ground", .layer = kGroundLayer});
      g.AddComponent<MeshCollider>().SetSharedMesh(test_support::MakeCourseMesh(20, 20, 2.0f, 0.0f));
    }
    // A box spanning y 1.5 .. 2.5 over the origin.
    auto& blocker = GameObject::Create(
        GameObjectDef{.name = "Blocker", .layer = kBlockerLayer, .localPosition = {0, 2, 0}});
    blocker.AddComponent<BoxCollider>();
    // A trigger volume over x = 6, which queries pass through.
    auto& volume = GameObject::Create(GameObjectDef{.name = "Volume", .localPosition = {6, 2, 0}});
    volume.AddComponent<BoxCollider>().SetIsTrigger(true);
  }
};

TEST_P(CastTest, FirstHitAlongTheWay) {
  const auto& [kind, c] = GetParam();
  BuildScene(kind);
  RaycastHit hit;
  const bool found = c.sphere
                         ? Physics::SphereCast(c.origin, c.radius, {0, -1, 0}, hit, c.maxDistance, c.mask)
                         : Physics::Raycast(c.origin, {0, -1, 0}, hit, c.maxDistance, c.mask);
  ASSERT_EQ(found, c.hits);
  // After a miss there is no collider to look at, so the checks below apply to hits alone.
  if (!c.hits) return;
  ASSERT_TRUE(hit.collider);
  EXPECT_EQ(hit.collider->gameObject().name(), c.object);
  EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
  ExpectNear(hit.normal, c.normal, 1e-3f, "normal");
  // The point is where the sphere (or ray) touches the surface: below the centre by the radius.
  const Vector3 centre = c.origin + Vector3(0, -hit.distance, 0);
  // For the sphere onto the ground from y = 5, the centre stops at 0.5 and the point lies 0.5
  // against the normal, at y = 0.
  ExpectNear(hit.point, centre - c.normal * (c.sphere ? c.radius : 0.0f), 2e-3f, "point");
  EXPECT_FALSE(hit.rigidbody);
  // Without a rigidbody the hit's transform is the collider's own; with one it is the body's, as
  // the car test below shows.
  EXPECT_EQ(hit.transform.Get(), &hit.collider->transform());
}

const CastCase kCastCases[] = {
    {"SphereOntoGround", true, {3, 5, 0}, 0.5f, math::kInfinity, kAll, true, "Ground", 4.5f, {0, 1, 0}},
    {"SphereOntoBlocker", true, {0, 5, 0}, 0.5f, math::kInfinity, kAll, true, "Blocker", 2.0f, {0, 1, 0}},
    {"SphereStartingInsideSkipsIt",
     true,
     {0, 2, 0},
     0.5f,
     math::kInfinity,
     kAll,
     true,
     "Ground",
     1.5f,
     {0, 1, 0}},
    {"SphereOverlappingAtStartSkipsIt",
     true,
     {0, 3, 0},
     0.6f,
     math::kInfinity,
     kAll,
     true,
     "Ground",
     2.4f,
     {0, 1, 0}},
    {"SphereJustClearHitsIt",
     true,
     {0, 3.2f, 0},
     0.6f,
     math::kInfinity,
     kAll,
     true,
     "Blocker",
     0.1f,
     {0, 1, 0}},
    {"SphereTouchingGroundAtStartFindsNothing",
     true,
     {3, 0.3f, 0},
     0.5f,
     math::kInfinity,
     kAll,
     false,
     "",
     0,
     {}},
    {"SphereTooShort", true, {3, 5, 0}, 0.5f, 4.0f, kAll, false, "", 0, {}},
    {"SphereMaskSkipsBlocker",
     true,
     {0, 5, 0},
     0.5f,
     math::kInfinity,
     LayerMask::Of(kGroundLayer),
     true,
     "Ground",
     4.5f,
     {0, 1, 0}},
    {"SphereMaskWithoutGround",
     true,
     {3, 5, 0},
     0.5f,
     math::kInfinity,
     LayerMask::Of(kBlockerLayer),
     false,
     "",
     0,
     {}},
    {"SpherePassesTriggers", true, {6, 5, 0}, 0.5f, math::kInfinity, kAll, true, "Ground", 4.5f, {0, 1, 0}},
    {"RayOntoGround", false, {3, 5, 0}, 0, math::kInfinity, kAll, true, "Ground", 5.0f, {0, 1, 0}},
    {"RayOntoBlocker", false, {0, 5, 0}, 0, math::kInfinity, kAll, true, "Blocker", 2.5f, {0, 1, 0}},
    {"RayStartingInsideSkipsIt", false, {0, 2, 0}, 0, math::kInfinity, kAll, true, "Ground", 2.0f, {0, 1, 0}},
    {"RayTooShort", false, {3, 5, 0}, 0, 4.9f, kAll, false, "", 0, {}},
    {"RayPassesTriggers", false, {6, 5, 0}, 0, math::kInfinity, kAll, true, "Ground", 5.0f, {0, 1, 0}},
    {"RayMaskWithoutGround",
     false,
     {3, 5, 0},
     0,
     math::kInfinity,
     LayerMask{~(1u << kGroundLayer)},
     false,
     "",
     0,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CastTest,
                         ::testing::Combine(::testing::Values(GroundKind::Box, GroundKind::Mesh),
                                            ::testing::ValuesIn(kCastCases)),
                         [](const auto& info) {
                           // The prefix keeps names unique, as each case runs once per kind of
                           // ground.
                           return std::string(std::get<0>(info.param) == GroundKind::Box ? "Box_" : "Mesh_") +
                                  std::get<1>(info.param).name;
                         });

// The same flat mesh is hit from above and missed from below: mesh triangles are one-sided for
// rays.
TEST_F(PhysicsTest, RaysMissTheBackOfMeshTriangles) {
  auto& g = GameObject::Create("Ground");
  g.AddComponent<MeshCollider>().SetSharedMesh(test_support::MakeCourseMesh(4, 4, 2.0f, 0.0f));
  EXPECT_TRUE(Physics::Raycast({1, 5, 1}, {0, -1, 0}));
  EXPECT_FALSE(Physics::Raycast({1, -5, 1}, {0, 1, 0}));
}

// The body sits on the root and the box on its child. The roof's centre is at world y = 1 + 1 = 2
// and its top at 2.5, so a 0.25 sphere from y = 10 travels 7.25.
TEST_F(PhysicsTest, HitsOnABodyNameTheChildColliderAndTheBody) {
  auto& root = GameObject::Create(GameObjectDef{.name = "Car", .localPosition = {0, 1, 0}});
  auto& rb = root.AddComponent<Rigidbody>();
  rb.SetIsKinematic(true);
  auto& roof = GameObject::Create(
      GameObjectDef{.name = "Roof", .parent = &root.transform(), .localPosition = {0, 1, 0}});
  auto& roofBox = roof.AddComponent<BoxCollider>();
  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast({0, 10, 0}, 0.25f, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider.Get(), &roofBox);
  EXPECT_EQ(hit.rigidbody.Get(), &rb);
  EXPECT_EQ(hit.transform.Get(), &root.transform());
  EXPECT_NEAR(hit.distance, 10 - 2.5f - 0.25f, 2e-3f);
}

// The ground surface is 1 m below the centre and A's centre 0.5 m away, both within 1.2, while Far
// is some 10 m off. The return value is the number of entries filled from the front of the array;
// the result is not sorted by distance.
TEST_F(PhysicsTest, OverlapSphereListsCollidersInRegistrationOrder) {
  Ground(0);
  auto& a = GameObject::Create(GameObjectDef{.name = "A", .localPosition = {0, 0.5f, 0}});
  a.AddComponent<SphereCollider>();
  auto& far = GameObject::Create(GameObjectDef{.name = "Far", .localPosition = {10, 0.5f, 0}});
  far.AddComponent<SphereCollider>();
  std::array<Collider*, 8> found{};
  ASSERT_EQ(Physics::OverlapSphere({0, 1, 0}, 1.2f, found), 2);
  EXPECT_EQ(found[0]->gameObject().name(), "Ground");
  EXPECT_EQ(found[1]->gameObject().name(), "A");
}

TEST_F(PhysicsTest, ClosestPointAndBounds) {
  auto& box =
      GameObject::Create(GameObjectDef{.name = "Box", .localPosition = {1, 2, 3}, .localScale = {2, 2, 2}});
  auto& c = box.AddComponent<BoxCollider>();  // 2 x 2 x 2 in the world
  ExpectNear(c.ClosestPoint({5, 2, 3}), {2, 2, 3}, 1e-5f, "outside");
  // A point inside the box comes back unchanged instead of being pushed to the nearest face.
  ExpectNear(c.ClosestPoint({1.5f, 2.2f, 3}), {1.5f, 2.2f, 3}, 1e-5f, "inside");
  const Bounds b = c.bounds();
  ExpectNear(b.min(), {0, 1, 2}, 1e-4f, "min");
  ExpectNear(b.max(), {2, 3, 4}, 1e-4f, "max");
  // Moving the object moves the collider.
  box.transform().SetPosition({10, 2, 3});
  // Hands the new pose to the physics side before the next query. The box then spans x from 9 to
  // 11, so the nearest point to x = 5 has x = 9.
  Physics::SyncTransforms();
  ExpectNear(c.ClosestPoint({5, 2, 3}), {9, 2, 3}, 1e-5f, "moved");
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

// All vectors are in the triangle's own space. The normal may have any length, as the test
// normalizes it.
struct FeatureCase {
  const char* name;
  Vector3 origin;
  float distance;
  Vector3 point;
  Vector3 normal;
};

class MeshFeatureCastTest : public PhysicsTest, public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(MeshFeatureCastTest, SphereTouchesFacesEdgesAndCornersExactly) {
  const FeatureCase& c = GetParam();
  auto tri = std::make_shared<Mesh>("triangle");
  const Vector3 v[] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  tri->SetVertices(v);
  const std::int32_t t[] = {0, 1, 2};
  tri->SetTriangles(t);
  // Turned and moved: the answer must not depend on the mesh object's pose.
  auto& o = GameObject::Create(
      GameObjectDef{.name = "Tri", .localPosition = {5, 1, -2}, .localRotation = Euler(0, 90, 0)});
  o.AddComponent<MeshCollider>().SetSharedMesh(tri);
  const Quaternion q = o.transform().rotation();
  const Vector3 base{5, 1, -2};
  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast(base + q * c.origin, 0.5f, {0, -1, 0}, hit, 10.0f));
  // A hundred times tighter or more than the casts above, to hold mesh hits to the exact geometry.
  EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
  ExpectNear(hit.point, base + q * c.point, 1e-5f, "point");
  ExpectNear(hit.normal, q * glm::normalize(c.normal), 1e-5f, "normal");
}

// Beside the edge the centre is 0.3 off, so it stops at height sqrt(0.25 - 0.09) = 0.4 after 2 -
// 0.4 = 1.6. By the corner it is 0.3 and 0.2 off, so the height is sqrt(0.25 - 0.09 - 0.04) =
// sqrt(0.12). The normal points from the touched feature to the stopped centre.
INSTANTIATE_TEST_SUITE_P(
    Features, MeshFeatureCastTest,
    ::testing::Values(
        FeatureCase{"Face", {0.3f, 2, 0.3f}, 1.5f, {0.3f, 0, 0.3f}, {0, 1, 0}},
        FeatureCase{"Edge", {-0.3f, 2, 0.5f}, 1.6f, {0, 0, 0.5f}, {-0.3f, 0.4f, 0}},
        FeatureCase{
            "Corner", {-0.3f, 2, -0.2f}, 2 - std::sqrt(0.12f), {0, 0, 0}, {-0.3f, std::sqrt(0.12f), -0.2f}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace physics_test
