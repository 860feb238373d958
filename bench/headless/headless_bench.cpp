// Whole headless runs of the sample level: how many simulated seconds the machine plays per wall second,
// and what one frame of the level costs once it runs.
#include "app/DataFolders.h"
#include "app/HeadlessPlay.h"
#include "app/Registration.h"
#include "engine/core/Console.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <ostream>

namespace {

std::string ScratchFolder() {
  return (std::filesystem::temp_directory_path() / "sandbash_bench_headless").string();
}

// `sandbash play --level sample --seconds 10`, start-up and level load included.
void BM_SampleLevelRun(benchmark::State& state) {
  engine::Console::SetQuiet(true);
  constexpr double kSeconds = 10;
  app::PlayOptions options;
  options.level = "sample";
  options.seconds = kSeconds;
  options.persistentDir = ScratchFolder();
  std::ostream discard(nullptr);
  for (auto _ : state) {
    if (app::RunPlay(options, discard, discard) != 0) state.SkipWithError("the sample level did not play");
  }
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  engine::Console::SetQuiet(false);
}
BENCHMARK(BM_SampleLevelRun)->Unit(benchmark::kMillisecond);

// One frame (60 per simulated second) of the loaded sample level.
void BM_SampleLevelFrame(benchmark::State& state) {
  engine::Console::SetQuiet(true);
  engine::RuntimeDef def;
  def.persistentDir = ScratchFolder();
  def.dataDir = app::ChooseDataFolder("").path;
  engine::Runtime runtime(def);
  app::RegisterAllTypes();
  app::RegisterAllSystems(runtime);
  if (!engine::SceneManager::LoadSceneNow("sample").ok) {
    state.SkipWithError("the sample level did not load");
    return;
  }
  for (auto _ : state) runtime.Frame();
  engine::Console::SetQuiet(false);
}
BENCHMARK(BM_SampleLevelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
