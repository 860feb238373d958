// Wheel-style sphere casts on a road of long thin triangles: the casts that keep their nearby triangles
// and the plain ones find exactly what a sweep over every triangle of the road finds, over a lap.
#include "PhysicsTestKit.h"

#include "engine/core/Mesh.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/NearbyTriangles.h"
#include "engine/physics/SphereSweep.h"

#include <cmath>
#include <memory>
#include <optional>

namespace physics_test {
namespace {

using physics_detail::SphereSweep;
using physics_detail::TriangleOverlap;

constexpr float kRingRadius = 60;
constexpr float kHalfWidth = 11, kShoulder = 3, kShoulderDrop = 0.3f;
constexpr int kSections = 190;               // about 2 m apart: every road triangle is 2 m by 22 m
constexpr int kHoleFrom = 40, kHoleTo = 44;  // sections left out: the casts there find nothing
constexpr float kWheelRadius = 0.33f, kReach = 0.5f;

float Hill(float angle) { return 2.0f * std::sin(3 * angle); }

// A closed ring road like the game's course: per cross section the outer shoulder, the two road edges
// and the other shoulder, joined by six triangles, front side up.
std::shared_ptr<Mesh> RingRoad() {
  std::vector<Vector3> v;
  for (int s = 0; s < kSections; ++s) {
    const float a = 6.2831853f * static_cast<float>(s) / kSections;
    const Vector3 centre(kRingRadius * std::cos(a), Hill(a), kRingRadius * std::sin(a));
    const Vector3 out(std::cos(a), 0, std::sin(a));
    const float outer = kHalfWidth + kShoulder;
    for (const Vector3& p : {centre + out * outer - Vector3(0, kShoulderDrop, 0), centre + out * kHalfWidth,
                             centre - out * kHalfWidth, centre - out * outer - Vector3(0, kShoulderDrop, 0)})
      v.push_back(p);
  }
  std::vector<std::int32_t> t;
  for (int s = 0; s < kSections; ++s) {
    if (s >= kHoleFrom && s < kHoleTo) continue;
    const int a = s * 4, b = ((s + 1) % kSections) * 4;
    for (int k = 0; k < 3; ++k) t.insert(t.end(), {a + k, a + k + 1, b + k, a + k + 1, b + k + 1, b + k});
  }
  auto mesh = std::make_shared<Mesh>("ring road");
  mesh->SetVertices(std::move(v));
  mesh->SetTriangles(t);
  mesh->RecalculateBounds();
  return mesh;
}

struct Hit {
  Vector3 point, normal;
  float distance;
};

// Every triangle of the mesh, exactly: the touch nearest to the origin, unless the sphere already
// overlaps the road where it starts.
std::optional<Hit> SweepEveryTriangle(const Mesh& mesh, const Transform& road, Vector3 origin, Vector3 dir) {
  auto bt = [](const Vector3& p) { return btVector3(p.x, p.y, p.z); };
  const Vector3 from = road.InverseTransformPoint(origin);
  const Vector3 localDir = road.InverseTransformDirection(dir);
  SphereSweep sweep;
  sweep.from = bt(from);
  sweep.dir = bt(localDir);
  sweep.radius = kWheelRadius;
  sweep.best = kReach;
  TriangleOverlap overlap;
  overlap.centre = bt(from);
  overlap.radiusSqr = kWheelRadius * kWheelRadius;
  const auto& tris = mesh.triangles();
  for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
    btVector3 tri[3];
    for (int k = 0; k < 3; ++k) tri[k] = bt(mesh.vertices()[static_cast<std::size_t>(tris[i + k])]);
    sweep.Test(tri);
    overlap.Test(tri);
  }
  if (!sweep.hit || overlap.found) return std::nullopt;
  const Vector3 p(sweep.point.x(), sweep.point.y(), sweep.point.z());
  const Vector3 n(sweep.normal.x(), sweep.normal.y(), sweep.normal.z());
  return Hit{road.TransformPoint(p), road.TransformDirection(n), static_cast<float>(sweep.best)};
}

void ExpectSame(const std::optional<Hit>& want, bool found, const RaycastHit& got, int step,
                const char* how) {
  ASSERT_EQ(want.has_value(), found) << how << " at step " << step;
  if (!found) return;
  EXPECT_NEAR(got.distance, want->distance, 1e-5f) << how << " at step " << step;
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(got.point[a], want->point[a], 1e-5f) << how << " at step " << step;
    EXPECT_NEAR(got.normal[a], want->normal[a], 1e-5f) << how << " at step " << step;
  }
}

class GroundCastTest : public PhysicsTest {
 protected:
  GroundCastTest() : mesh(RingRoad()) { PlaceRoad("Road", {0, 0, 0}, 0); }

  void PlaceRoad(const char* name, Vector3 position, float yaw) {
    road = &GameObject::Create(
        GameObjectDef{.name = name, .localPosition = position, .localRotation = AngleAxis(yaw, kVectorUp)});
    road->AddComponent<MeshCollider>().SetSharedMesh(mesh);
    Physics::SyncTransforms();
  }

  // Where a wheel is at a step of the lap: along the ring at about 0.35 m a step, wandering across
  // the road onto the shoulders, bobbing so that it sometimes starts in the road, and tilted a little.
  void WheelAt(int step, Vector3& origin, Vector3& down) const {
    const float a = 0.35f * static_cast<float>(step) / kRingRadius;
    const float across = 13.5f * std::sin(0.021f * static_cast<float>(step));
    const float height = 0.3f + 0.35f * std::sin(0.13f * static_cast<float>(step));
    const Vector3 local(std::cos(a) * (kRingRadius + across), Hill(a) + height,
                        std::sin(a) * (kRingRadius + across));
    origin = road->transform().TransformPoint(local);
    down = Normalized(Vector3(0.05f * std::sin(0.7f * static_cast<float>(step)), -1, 0.03f));
  }

  std::shared_ptr<Mesh> mesh;
  GameObject* road = nullptr;
};

TEST_F(GroundCastTest, KeptTrianglesAndTreeWalksFindWhatEveryTriangleFindsOverALap) {
  NearbyTriangles nearby;
  const int lap = static_cast<int>(6.2831853f * kRingRadius / 0.35f) + 1;
  int hits = 0, misses = 0;
  for (int step = 0; step < lap; ++step) {
    Vector3 origin, down;
    WheelAt(step, origin, down);
    const auto want = SweepEveryTriangle(*mesh, road->transform(), origin, down);
    RaycastHit kept, walked;
    const bool foundKept =
        Physics::SphereCast(origin, kWheelRadius, down, kept, kReach, LayerMask::Everything(), nearby);
    const bool foundWalked =
        Physics::SphereCast(origin, kWheelRadius, down, walked, kReach, LayerMask::Everything());
    ExpectSame(want, foundKept, kept, step, "kept triangles");
    ExpectSame(want, foundWalked, walked, step, "tree walk");
    (want ? hits : misses) += 1;
  }
  // The lap saw both: ground under the wheel, and the hole, the road's edge or a start inside the road.
  EXPECT_GT(hits, lap / 2);
  EXPECT_GT(misses, 10);
}

TEST_F(GroundCastTest, KeptTrianglesFollowTheRoadWhenItMovesOrIsReplaced) {
  DestroyImmediate(*road);
  PlaceRoad("Road", {3, -1, 2}, 17);
  NearbyTriangles nearby;
  Vector3 origin, down;
  WheelAt(5, origin, down);
  down = kVectorDown;
  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast(origin, kWheelRadius, down, hit, kReach, LayerMask::Everything(), nearby));
  const float before = hit.distance;

  road->transform().SetPosition(road->transform().position() + Vector3(0, 0.1f, 0));
  Physics::SyncTransforms();
  ASSERT_TRUE(Physics::SphereCast(origin, kWheelRadius, down, hit, kReach, LayerMask::Everything(), nearby));
  EXPECT_NEAR(hit.distance, before - 0.1f, 1e-4f);

  // Another road in the same place, lower: the kept triangles of the old one are not used.
  DestroyImmediate(*road);
  PlaceRoad("Road 2", {3, -1.2f, 2}, 17);
  ASSERT_TRUE(Physics::SphereCast(origin, kWheelRadius, down, hit, kReach, LayerMask::Everything(), nearby));
  EXPECT_NEAR(hit.distance, before + 0.2f, 1e-4f);
  EXPECT_EQ(hit.collider.Get(), road->GetComponent<MeshCollider>());
}

}  // namespace
}  // namespace physics_test
