// The same scene driven the same way gives the same world, step for step.
#include "PhysicsTestKit.h"

#include "support/PhysicsScenarios.h"

namespace physics_test {
namespace {

struct RunResult {
  std::uint64_t startHash = 0;
  std::uint64_t endHash = 0;
  float carTravel = 0;  // how far the first car drove along +z
  // Summed over all steps, so it counts wheel contacts and not wheels: 12 wheels over 300 steps
  // give at most 3600.
  int groundedWheels = 0;
};

// Builds its own runtime and scene and drops them on return, so a second run starts afresh.
RunResult RunLevel(int steps) {
  test_support::TestRuntime rt(FiftyFps());
  RegisterPhysicsTypes();
  RegisterPhysics(rt.runtime());
  auto* system = PhysicsSystem::Current();
  test_support::LevelScene scene = test_support::BuildLevelScene();
  RunResult r;
  system->Step(Time::fixedDeltaTime());
  r.startHash = system->StateHash();
  const float z0 = scene.cars[0].root->transform().position().z;
  for (int i = 0; i < steps; ++i) {
    // The cars are driven before the step so that their forces act in it; the order is part of
    // what must repeat.
    r.groundedWheels += test_support::DriveCars(scene);
    system->Step(Time::fixedDeltaTime());
  }
  r.endHash = system->StateHash();
  r.carTravel = scene.cars[0].root->transform().position().z - z0;
  return r;
}

TEST(PhysicsDeterminism, TwoRunsOfTheSameLevelHashAlike) {
  const RunResult a = RunLevel(300);
  const RunResult b = RunLevel(300);
  EXPECT_EQ(a.endHash, b.endHash);
  // Two worlds that stand still would also hash alike, so this and the checks below prove that
  // something happened.
  EXPECT_NE(a.startHash, a.endHash) << "the world did not move";
  EXPECT_GT(a.carTravel, 5.0f) << "the cars should have driven off";
  EXPECT_GT(a.groundedWheels, 300 * 12 * 3 / 4) << "most wheels should stand on the course";
}

}  // namespace
}  // namespace physics_test
