// One frame of the engine loop with many updating components, and with many routines waiting on time.
#include "support/CountingNew.h"
#include "support/TestRuntime.h"

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"

#include <benchmark/benchmark.h>

namespace {

using namespace engine;

class Spinner : public Component {
 public:
  float angle = 0;
  void Update() override { angle += 90.0f * Time::deltaTime(); }
};

Task<void> Sleeper(float seconds, int* wakes) {
  for (;;) {
    co_await WaitForSeconds{seconds};
    ++*wakes;
  }
}

// 2,000 components with Update spread over 500 objects (a root with 99 children, five times).
void BM_FrameWith2000UpdatingComponents(benchmark::State& state) {
  test_support::TestRuntime rt;
  for (int r = 0; r < 5; ++r) {
    GameObject& root = GameObject::Create("Root" + std::to_string(r));
    for (int i = 0; i < 100; ++i) {
      GameObject& o = i == 0 ? root : GameObject::Create(GameObjectDef{.name = "O", .parent = &root.transform()});
      for (int k = 0; k < 4; ++k) o.AddComponent<Spinner>();
    }
  }
  rt.Frames(2);  // Start, and the cached order is built
  const long before = test_support::HeapAllocations();
  for (auto _ : state) rt->Frame();
  state.SetItemsProcessed(state.iterations() * 2000);
  state.counters["allocs/frame"] = double(test_support::HeapAllocations() - before) / double(state.iterations());
}
BENCHMARK(BM_FrameWith2000UpdatingComponents);

// 1,000 routines sleeping on scaled time with different lengths; a few wake each frame.
void BM_FrameWith1000RoutinesWaitingOnTime(benchmark::State& state) {
  test_support::TestRuntime rt;
  int wakes = 0;
  for (int i = 0; i < 1000; ++i) rt->routines().Start(Sleeper(0.5f + 0.01f * float(i % 200), &wakes));
  rt.Frames(2);
  const long before = test_support::HeapAllocations();
  for (auto _ : state) rt->Frame();
  state.counters["allocs/frame"] = double(test_support::HeapAllocations() - before) / double(state.iterations());
  state.counters["wakes/frame"] = benchmark::Counter(double(wakes) / double(state.iterations() + 2));
}
BENCHMARK(BM_FrameWith1000RoutinesWaitingOnTime);

}  // namespace


namespace {

// Unloading a scene of many root objects (a large level being replaced): every root leaves the root list.
void BM_DestroyingManyRoots(benchmark::State& state) {
  test_support::TestRuntime rt;
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<engine::GameObject*> made;
    made.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) made.push_back(&engine::GameObject::Create("R"));
    state.ResumeTiming();
    for (engine::GameObject* o : made) engine::DestroyImmediate(*o);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DestroyingManyRoots)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
