// One physics step of a level-like scene: a ~20k-triangle course, three cars (compound bodies) driven by
// 12 wheel sphere casts, and 30 loose props; beside the casts alone and the step alone.
#include "support/CountingNew.h"
#include "support/PhysicsScenarios.h"
#include "support/TestRuntime.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"

#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>

namespace {

using namespace engine;

// The level with its cars driving; every 400 steps the cars go back to the start so that they stay on
// the course however long the benchmark runs.
struct Level {
  // Declared before the members that refer to its contents, so it is built first and destroyed
  // last.
  test_support::TestRuntime rt;
  PhysicsSystem* system = nullptr;
  test_support::LevelScene scene;
  std::vector<Vector3> starts;
  int steps = 0;

  Level() {
    // Bullet's allocator hook is process-wide. It goes in before any physics object of the scene
    // exists, because a block must be freed by the partner of the function that allocated it.
    btAlignedAllocSetCustom(&test_support::CountedAlloc, &test_support::CountedFree);
    RegisterPhysicsTypes();
    RegisterPhysics(rt.runtime());
    system = PhysicsSystem::Current();
    scene = test_support::BuildLevelScene();
    // Filled in the order of `scene.cars`, since Step uses one index for both. Only positions are
    // kept; the reset sets a fixed rotation.
    for (auto& car : scene.cars) starts.push_back(car.root->transform().position());
    // These warm-up steps count in `steps`, so the first reset falls on the 300th step after
    // construction, when `steps` reaches 400.
    for (int i = 0; i < 100; ++i) Step(true);
  }
  void Step(bool casts) {
    if (++steps % 400 == 0)
      for (std::size_t i = 0; i < scene.cars.size(); ++i) {
        Rigidbody& body = *scene.cars[i].body;
        body.SetPosition(starts[i]);
        body.SetRotation(Quaternion(1, 0, 0, 0));
        // Without clearing both velocities a car would leave its start with the speed it had
        // before the move.
        body.SetVelocity(Vector3(0.0f));
        body.SetAngularVelocity(Vector3(0.0f));
      }
    if (casts) test_support::DriveCars(scene);
    system->Step(Time::fixedDeltaTime());
  }
};

void Report(benchmark::State& state, long allocations) {
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void BM_LevelStepWith12SphereCasts(benchmark::State& state) {
  Level level;
  // Read after Level is built and warmed up, so set-up allocations stay out of the per-iteration
  // figure.
  const long before = test_support::HeapAllocations();
  for (auto _ : state) level.Step(true);
  Report(state, test_support::HeapAllocations() - before);
  state.counters["bodies"] = level.system->bodyCount();
  state.counters["colliders"] = level.system->colliderCount();
}
BENCHMARK(BM_LevelStepWith12SphereCasts)->Unit(benchmark::kMicrosecond);

void BM_LevelStepAlone(benchmark::State& state) {
  Level level;
  const long before = test_support::HeapAllocations();
  for (auto _ : state) level.Step(false);
  Report(state, test_support::HeapAllocations() - before);
}
BENCHMARK(BM_LevelStepAlone)->Unit(benchmark::kMicrosecond);

void BM_12WheelSphereCasts(benchmark::State& state) {
  Level level;
  const long before = test_support::HeapAllocations();
  // Every layer bit but the cars' own, so a wheel's cast cannot stop at a car. For a layer 3, 1u
  // << 3 is 8 and the mask is 0xFFFFFFF7.
  const LayerMask ground{~(1u << test_support::kCarLayer)};
  for (auto _ : state) {
    int hits = 0;
    for (auto& car : level.scene.cars)
      for (Transform* pivot : car.wheels) {
        // Nothing steps the world in this loop, so the pivots stay put and each iteration repeats
        // the same casts.
        RaycastHit hit;
        hits += Physics::SphereCast(pivot->position(), 0.33f, -pivot->up(), hit, 0.6f, ground);
      }
    benchmark::DoNotOptimize(hits);
  }
  Report(state, test_support::HeapAllocations() - before);
}
BENCHMARK(BM_12WheelSphereCasts)->Unit(benchmark::kMicrosecond);

void BM_BuildCourseCollider20kTriangles(benchmark::State& state) {
  test_support::TestRuntime rt;
  RegisterPhysicsTypes();
  RegisterPhysics(rt.runtime());
  // Made once outside the loop, so the iterations time the collider and not the generation of the
  // mesh.
  auto mesh = test_support::MakeCourseMesh(100, 100, 2.0f, 1.5f);
  for (auto _ : state) {
    auto& o = GameObject::Create("Course");
    o.AddComponent<MeshCollider>().SetSharedMesh(mesh);
    Physics::SyncTransforms();  // builds the shape
    // Removed within the iteration, so that courses do not pile up and slow the later ones.
    DestroyImmediate(o);
  }
}
BENCHMARK(BM_BuildCourseCollider20kTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
