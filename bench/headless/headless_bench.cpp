// Whole headless runs: how many simulated seconds the machine plays per wall second, for the sample level
// in-process and for the first level as a whole process (the program started, run and exited), and what
// one frame of the sample level costs once it runs.
#include "app/DataFolders.h"
#include "app/HeadlessPlay.h"
#include "app/Registration.h"
#include "engine/core/Console.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"

#include "support/FirstLevel.h"
#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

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

#ifdef SANDBASH_EXECUTABLE
// `sandbash play --headless` as its own process, its output thrown away; false when it failed.
bool RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(SANDBASH_EXECUTABLE));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, SANDBASH_EXECUTABLE, &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first level played for 60 simulated seconds by a whole process: as shipped (no input, or the win
// script), and its drive half alone; and the start alone (one frame of play, then the summary).
void BM_FirstLevelWholeProcess(benchmark::State& state, const char* what) {
  const std::string kind = what;
  const double kSeconds = kind == "startup" ? 0.02 : 60;
  const test_support::TempDir folder("sandbash-bench-process");
  const std::string data = test_support::TestRuntime::RepositoryDataDir().string();
  std::vector<std::string> args = {"play",       "--headless", "--seconds",        kind == "startup" ? "0.02" : "60",
                                   "--data-dir", data,         "--persistent-dir", (folder / "p").string()};
  if (kind == "drive_half") {
    args.insert(args.end(),
                {"--level", folder.Write("drive_half.json", test_support::FirstLevelDriveHalf()).string()});
  } else {
    args.insert(args.end(), {"--level", "first"});
    if (kind == "win_script") args.insert(args.end(), {"--input", data + "/inputs/level1-win.txt"});
  }
  // The first start keeps what later starts reuse (the meshes' compact form), as a player's first run does.
  if (!RunProgram(args)) state.SkipWithError("the program failed");
  for (auto _ : state)
    if (!RunProgram(args)) state.SkipWithError("the program failed");
  if (kind == "startup") return;
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_FirstLevelWholeProcess, shipped_no_input, "shipped")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstLevelWholeProcess, shipped_win_script, "win_script")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstLevelWholeProcess, drive_half, "drive_half")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstLevelWholeProcess, startup, "startup")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
