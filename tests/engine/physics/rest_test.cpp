// Bodies coming to rest: rolling resistance of round bodies, sleeping, and the level's kill floor.
#include "PhysicsTestKit.h"

#include "engine/core/Mesh.h"
#include "engine/physics/KillFloor.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"

#include <cmath>
#include <memory>

namespace physics_test {
namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;

// A wide flat strip of road as the game builds it: a triangle mesh on a static object, top at y = 0.
GameObject& MeshRoad() {
  auto mesh = std::make_shared<Mesh>("road strip");
  mesh->SetVertices({{-10, 0, -30}, {10, 0, -30}, {-10, 0, 30}, {10, 0, 30}});
  const std::vector<std::int32_t> triangles{0, 2, 1, 1, 2, 3};
  mesh->SetTriangles(triangles);
  mesh->RecalculateBounds();
  auto& road = GameObject::Create(GameObjectDef{.name = "Road"});
  road.AddComponent<MeshCollider>().SetSharedMesh(mesh);
  return road;
}

struct SlopeCase {
  const char* name;
  float rollingFriction;  // negative: automatic
  bool comesToRest;
};

class SlopeTest : public PhysicsTest, public ::testing::WithParamInterface<SlopeCase> {};

// A ball pushed down a gentle slope (4 degrees) rolls to rest and falls asleep with the resistance a round
// body gets by default; set to roll freely it keeps rolling down.
TEST_P(SlopeTest, ABallPushedDownAGentleSlope) {
  const SlopeCase& c = GetParam();
  auto& slope = GameObject::Create(
      GameObjectDef{.name = "Slope", .localPosition = {0, -0.5f, 0}, .localRotation = AngleAxis(4.0f, kVectorRight)});
  slope.AddComponent<BoxCollider>().SetSize({10, 1, 200});
  Physics::SyncTransforms();
  // Resting on the slope's top face, rolling down it (+z goes down a slope tilted about +x).
  const Vector3 normal = slope.transform().TransformDirection(kVectorUp);
  const Vector3 down = slope.transform().TransformDirection(kVectorForward);
  ASSERT_LT(down.y, 0);
  Rigidbody& ball = Ball(normal * 0.5f, 0.5f, 20);
  if (c.rollingFriction != Rigidbody::kAutomaticRollingFriction) ball.SetRollingFriction(c.rollingFriction);
  ball.SetVelocity(down * 3.0f);
  Steps(500);  // 10 s
  const float speed = glm::length(ball.velocity());
  if (c.comesToRest) {
    EXPECT_TRUE(ball.IsSleeping()) << "speed " << speed;
    const Vector3 at = ball.transform().position();
    Steps(100);
    ExpectNear(ball.transform().position(), at, 1e-6f, "asleep, it stays put");
  } else {
    EXPECT_FALSE(ball.IsSleeping());
    EXPECT_GT(speed, 3.0f) << "a free ball speeds up down the slope";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlopeTest,
                         ::testing::Values(SlopeCase{"automatic", Rigidbody::kAutomaticRollingFriction, true},
                                           SlopeCase{"set", 0.15f, true}, SlopeCase{"free", 0.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only bodies made of spheres roll with resistance unless told: a box's corners meet the ground anyway,
// and a car's chassis must tumble as before.
TEST_F(PhysicsTest, RollingResistanceIsAutomaticForSpheresOnlyAndSetPerBody) {
  Rigidbody& ball = Ball({0, 5, 0});
  auto& crate = GameObject::Create(GameObjectDef{.name = "Crate", .localPosition = {3, 5, 0}});
  crate.AddComponent<BoxCollider>();
  Rigidbody& box = crate.AddComponent<Rigidbody>();
  Steps(1);
  auto* world = &system->world();
  EXPECT_FLOAT_EQ(world->Body(ball)->rolling, Rigidbody::kRoundRollingFriction);
  EXPECT_FLOAT_EQ(world->Body(box)->rolling, 0.0f);
  box.SetRollingFriction(0.3f);
  ball.SetRollingFriction(0);
  EXPECT_FLOAT_EQ(world->Body(box)->rolling, 0.3f);
  EXPECT_FLOAT_EQ(world->Body(ball)->rolling, 0.0f);
  ball.SetRollingFriction(-1);
  EXPECT_FLOAT_EQ(ball.rollingFriction(), Rigidbody::kAutomaticRollingFriction);
  EXPECT_FLOAT_EQ(world->Body(ball)->rolling, Rigidbody::kRoundRollingFriction);
  box.SetRollingFriction(11);
  box.SetRollingFriction(std::nanf(""));
  EXPECT_FLOAT_EQ(box.rollingFriction(), 0.3f);
  EXPECT_EQ(rt.console.Errors().size(), 2u);
  EXPECT_TRUE(rt.console.Contains("give 0 to 10 m"));
}

// A wheel shed on the road, still turning about its axle and spinning on the spot, stops and sleeps.
TEST_F(PhysicsTest, ALooseWheelLeftSpinningOnTheRoadStops) {
  MeshRoad();
  auto& o = GameObject::Create(GameObjectDef{.name = "Wheel", .localPosition = {0, 0.36f, 0}});
  o.AddComponent<SphereCollider>().SetRadius(0.35f);
  Rigidbody& wheel = o.AddComponent<Rigidbody>();
  wheel.SetMass(20);
  wheel.SetVelocity({0, 0, 2});
  wheel.SetAngularVelocity({2 / 0.35f, 4, 0});
  Steps(400);  // 8 s
  EXPECT_TRUE(wheel.IsSleeping()) << "v " << glm::length(wheel.velocity()) << " w " << glm::length(wheel.angularVelocity());
  EXPECT_LT(wheel.transform().position().z, 6.0f) << "it rolled to rest, not off the strip";
  EXPECT_GT(wheel.transform().position().y, 0.3f) << "resting on the road";
}

// A rock thrown over the edge of the level falls to the kill floor and stays there, asleep, costing the
// step nothing; placing it back brings it into the simulation again.
TEST_F(PhysicsTest, ABodyBelowTheKillFloorIsParkedUntilItIsMovedBack) {
  auto& level = GameObject::Create(GameObjectDef{.name = "Level"});
  auto& floor = level.AddComponent<KillFloor>();
  floor.SetHeight(-20);
  EXPECT_FLOAT_EQ(system->world().killFloor(), -20.0f);
  Rigidbody& rock = Ball({0, 0, 0}, 0.5f, 50);
  Rigidbody& above = Ball({5, 0, 0});
  above.SetUseGravity(false);
  above.SetVelocity({0, -1, 0});  // drifts down slowly, stays above the floor
  Steps(150);                     // 3 s: the rock passes -20 m after about 2 s
  EXPECT_TRUE(rock.IsSleeping());
  EXPECT_EQ(rock.velocity(), Vector3(0.0f));
  const float parkedAt = rock.transform().position().y;
  EXPECT_LT(parkedAt, -20.0f);
  EXPECT_GT(parkedAt, -21.0f) << "stopped in the step it crossed the floor";
  EXPECT_FALSE(above.IsSleeping());
  Steps(100);
  EXPECT_FLOAT_EQ(rock.transform().position().y, parkedAt);
  EXPECT_TRUE(rock.IsSleeping());

  rock.SetPosition({0, 10, 0});
  rock.WakeUp();
  Steps(10);
  EXPECT_FALSE(rock.IsSleeping());
  EXPECT_LT(rock.transform().position().y, 10.0f) << "falling again";

  // Without the floor nothing is parked.
  level.SetActive(false);
  EXPECT_TRUE(std::isinf(system->world().killFloor()));
  Steps(250);
  EXPECT_FALSE(rock.IsSleeping());
  EXPECT_LT(rock.transform().position().y, -40.0f);
}

}  // namespace
}  // namespace physics_test
