// Frame time of the first level as the player sees it: drawn offscreen on EGL, and in a window (run the
// program under xvfb-run for that one; Mesa's software renderer draws both). Each frame is split into
// physics, drawing (scene, UI and the swap or nothing offscreen) and the rest of the game's logic;
// draw calls and triangles are per frame.
//
//   xvfb-run -a -s '-screen 0 1280x720x24' build/release/bench/bench_presentation
#include "app/DataFolders.h"
#include "app/Presentation.h"
#include "app/Registration.h"
#include "app/StartupHooks.h"
#include "engine/core/Console.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;

// Two of these around the physics system: the first marks the start of each physics step, the second
// adds the time since then.
struct PhysicsClock {
  Clock::time_point start;
  double seconds = 0;
};

class StepStart final : public engine::System {
 public:
  explicit StepStart(PhysicsClock& c) : c_(c) {}
  void FixedStep(float) override { c_.start = Clock::now(); }

 private:
  PhysicsClock& c_;
};

class StepEnd final : public engine::System {
 public:
  explicit StepEnd(PhysicsClock& c) : c_(c) {}
  void FixedStep(float) override {
    c_.seconds += std::chrono::duration<double>(Clock::now() - c_.start).count();
  }

 private:
  PhysicsClock& c_;
};

void FirstLevelFrames(benchmark::State& state, bool window) {
  if (window && !std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run this benchmark under xvfb-run");
    return;
  }
  engine::Console::SetQuiet(true);
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  app::PresentationSettings::Current() = {};
  app::PresentationSettings::Current().width = width;
  app::PresentationSettings::Current().height = height;
  app::PresentationSettings::Current().drawEveryFrame = true;
  app::PresentationSettings::Current().shadows = state.range(2) != 0;
  engine::RuntimeDef def;
  def.targetFrameRate = 30;
  def.persistentDir = std::filesystem::temp_directory_path() / "sandbash_bench_presentation";
  def.dataDir = app::ChooseDataFolder("").path;
  {
    engine::Runtime runtime(def);
    PhysicsClock physics;
    runtime.AddSystem(std::make_unique<StepStart>(physics));
    app::RegisterAllTypes();
    app::RegisterAllSystems(runtime);
    runtime.AddSystem(std::make_unique<StepEnd>(physics));
    app::Presentation presentation;
    std::string error;
    if (!presentation.Start(runtime, window, "", error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (!engine::SceneManager::LoadSceneNow("first").ok) {
      state.SkipWithError("the first level did not load");
      return;
    }
    for (int i = 0; i < 30; ++i) runtime.Frame();  // the car gets going
    const auto before = presentation.figures();
    physics.seconds = 0;
    double total = 0;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      presentation.PumpEvents();
      runtime.Frame();
      total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const auto& after = presentation.figures();
    const double frames = static_cast<double>(after.frames - before.frames);
    if (frames <= 0) {
      state.SkipWithError("nothing was drawn");
      return;
    }
    const double drawMs = (after.drawMs - before.drawMs) / frames;
    const double presentMs = (after.presentMs - before.presentMs) / frames;
    const double physicsMs = physics.seconds * 1000 / frames;
    state.counters["frame_ms"] = total * 1000 / frames;
    state.counters["physics_ms"] = physicsMs;
    state.counters["draw_ms"] = drawMs;
    state.counters["present_ms"] = presentMs;
    state.counters["logic_ms"] = total * 1000 / frames - physicsMs - drawMs - presentMs;
    state.counters["draw_calls"] = (after.drawCalls - before.drawCalls) / frames;
    state.counters["triangles"] = (after.triangles - before.triangles) / frames;
  }
  app::PresentationSettings::Current() = {};
  engine::Console::SetQuiet(false);
}

void BM_FirstLevelOffscreen(benchmark::State& state) { FirstLevelFrames(state, false); }
void BM_FirstLevelWindow(benchmark::State& state) { FirstLevelFrames(state, true); }

BENCHMARK(BM_FirstLevelOffscreen)
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 0})
    ->Args({640, 360, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLevelWindow)
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 0})
    ->Args({640, 360, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
