// Downloads of cross-promotion-sized files through the assets service, three at a time as the
// cross-promotion service issues them, against a local keep-alive server; beside the same fetch done by
// `curl --parallel --parallel-max 3`. Also reports the main thread's share per completed download.
#include "platform_http/LocalHttpServer.h"
#include "support/TestRuntime.h"

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "framework/assets/AssetsService.h"
#include "framework/core/Application.h"
#include "framework/core/Config.h"
#include "framework/core/ConfigTools.h"
#include "framework/core/Core.h"
#include "framework/core/FrameworkCore.h"
#include "framework/core/ThreadUtility.h"
#include "platform/http/CoreWebClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Files per iteration, 200 × 256 KiB = 50 MiB. It must be at least kInFlight, because the opening
// loops issue that many without checking for the end of the list.
constexpr int kFiles = 200;
constexpr std::size_t kFileBytes = 256 * 1024;
// Both curl commands spell this limit out as --parallel-max 3, so a change here must be made in
// those strings too.
constexpr int kInFlight = 3;

// CPU time of the calling thread: the main thread's own work, whatever else the machine runs.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  // Only the difference of two readings on one thread means anything; 1 s and 500,000,000 ns read
  // as 1.5. Time spent sleeping or on transfer threads is not in it.
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One server, runtime and service for the whole program.
struct World {
  // Declared before the runtime, so it is destroyed after it and still exists while the runtime
  // shuts down.
  testhttp::LocalHttpServer server{true};
  std::unique_ptr<test_support::TestRuntime> rt;
  // Borrowed from the framework, not owned. RunService tests it for null before use.
  Norvel::Assets::IAssetsService* assets = nullptr;
  std::vector<std::string> urls;

  // Each path is registered before the server starts, and the runtime exists before the framework
  // is set up on top of it. The thread that builds the World is recorded as the main thread, so
  // the same thread has to drain the callbacks later.
  World() {
    const std::string body = testhttp::Payload(kFileBytes);
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = "/creatives/c" + std::to_string(i) + ".mp4";
      server.Serve(path, body, "video/mp4");
    }
    server.Start();
    for (int i = 0; i < kFiles; ++i) urls.push_back(server.Url("/creatives/c" + std::to_string(i) + ".mp4"));
    rt = std::make_unique<test_support::TestRuntime>();
    engine::Console::SetQuiet(true);
    Norvel::Utility::ThreadUtility::SetMainThreadId();
    Norvel::Utility::ThreadUtility::InvokeAwaitingCallbacks();
    Norvel::Kovel::Application::CacheRuntimeValues();
    Norvel::RegisterFrameworkCoreTypes();
    Norvel::Assets::RegisterAssetsTypes();
    Norvel::Core::Config().LoadFromText(R"({"CoreAssets": {"timeout": 10000}})", "bench");
    Norvel::Core::Initialize();
    // Initialization is given frames to finish in, at most 1000, so a start that never completes
    // cannot hang the program.
    for (int i = 0; i < 1000 && !Norvel::Core::IsInitialized(); ++i) rt->Frames(1);
    assets = Norvel::Core::GetService<Norvel::Assets::IAssetsService>();
  }
  fs::path temp() const { return engine::Application::persistentDataPath() / "Temp"; }
};

// Built by the first benchmark that asks for it, ahead of its timing loop, so the set-up is not
// measured. It stays null when no benchmark runs. main resets it explicitly instead of leaving it
// to static destruction.
std::unique_ptr<World> gWorld;
World& TheWorld() {
  if (!gWorld) gWorld = std::make_unique<World>();
  return *gWorld;
}

// Issues every download, keeping `kInFlight` running; the main thread drains its queue as a frame would.
// `frameInterval` zero drains as fast as it can; otherwise once per frame of that length.
void RunService(benchmark::State& state, std::chrono::microseconds frameInterval) {
  World& w = TheWorld();
  if (!w.assets) {
    state.SkipWithError("the assets service did not start");
    return;
  }
  double mainThreadSeconds = 0;  // wall time inside the main thread's share
  double mainThreadCpu = 0;      // CPU time of the same
  std::int64_t completed = 0;
  for (auto _ : state) {
    // Deleting the previous iteration's files is kept out of the measured time.
    state.PauseTiming();
    fs::remove_all(w.temp());
    state.ResumeTiming();
    // done counts failures as well as successes, so the wait below ends even when downloads fail.
    // These are plain ints without a lock, which relies on the callbacks running on this thread,
    // inside the drain.
    int next = 0, done = 0, failed = 0;
    // A std::function so that the callbacks can call it again by reference. Each completion issues
    // at most one more download, so no more than three are ever running: after the opening three,
    // next is 3, the first completion issues index 3, and the last three completions find next at
    // 200 and only count. The captured locals stay valid because the iteration does not end before
    // done reaches kFiles.
    std::function<void()> issue = [&] {
      const std::string& url = w.urls[static_cast<std::size_t>(next++)];
      w.assets->DownloadTemporaryResource(
          url, 1, nullptr,
          [&](const auto&) {
            ++done;
            if (next < kFiles) issue();
          },
          [&](const auto&) {
            ++failed;
            ++done;
            if (next < kFiles) issue();
          });
    };
    auto t0 = Clock::now();
    double c0 = ThreadCpuSeconds();
    for (int i = 0; i < kInFlight; ++i) issue();
    mainThreadSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    mainThreadCpu += ThreadCpuSeconds() - c0;
    auto nextFrame = Clock::now();
    while (done < kFiles) {
      if (frameInterval.count() > 0) {
        // The deadline advances from the previous deadline, not from the current time, so a late
        // drain does not push back later frames. sleep_until returns at once if the deadline has
        // passed.
        nextFrame += frameInterval;
        std::this_thread::sleep_until(nextFrame);
      }
      auto start = Clock::now();
      const double cpuStart = ThreadCpuSeconds();
      const std::size_t ran = Norvel::Utility::ThreadUtility::InvokeAwaitingCallbacks();
      // Empty polls are left out; in the mode without a frame interval they would otherwise swamp
      // the cost per file.
      if (ran > 0) {
        mainThreadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        mainThreadCpu += ThreadCpuSeconds() - cpuStart;
      }
      if (frameInterval.count() == 0 && ran == 0) std::this_thread::yield();
    }
    if (failed > 0) state.SkipWithError("downloads failed");
    completed += kFiles;
  }
  state.SetBytesProcessed(completed * static_cast<std::int64_t>(kFileBytes));
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(completed), benchmark::Counter::kIsRate);
  // Average over the files of all iterations: 0.004 s over 200 files gives 20 µs.
  state.counters["main_wall_us_per_file"] = mainThreadSeconds * 1e6 / static_cast<double>(completed);
  state.counters["main_cpu_us_per_file"] = mainThreadCpu * 1e6 / static_cast<double>(completed);
}

void BM_AssetsServiceDownloadTemporaryResource(benchmark::State& state) {
  RunService(state, std::chrono::microseconds(0));
}
BENCHMARK(BM_AssetsServiceDownloadTemporaryResource)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same at a 60 Hz frame rate: each completion waits for the next frame's drain.
void BM_AssetsServiceDownloadTemporaryResource60Hz(benchmark::State& state) {
  // If each frame's drain completes three files, 200 files take 67 frames, about 1.12 s, however
  // fast the transfers are.
  RunService(state, std::chrono::microseconds(16667));
}
BENCHMARK(BM_AssetsServiceDownloadTemporaryResource60Hz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The HTTP client alone, three transfers at a time, completions handled on the transfer thread.
void BM_CoreWebClientThreeAtATime(benchmark::State& state) {
  // Only the server and its URLs are needed here, so the assets service is not checked.
  World& w = TheWorld();
  const fs::path dir = engine::Application::persistentDataPath() / "raw";
  std::int64_t completed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    fs::create_directories(dir);
    state.ResumeTiming();
    // Guards next and done, which the completion handlers change on transfer threads while this
    // thread waits.
    std::mutex m;
    std::condition_variable cv;
    int next = 0, done = 0;
    std::vector<std::unique_ptr<Norvel::Web::CoreWebClient>> clients;
    // Call with m held, as both callers do, since it advances next. The mutex is not recursive, so
    // a completion must not be delivered from inside DownloadFileAsync itself.
    std::function<void(Norvel::Web::CoreWebClient&)> start = [&](Norvel::Web::CoreWebClient& c) {
      const int i = next++;
      const std::string number = std::to_string(i);
      c.DownloadFileAsync(w.urls[static_cast<std::size_t>(i)], dir / ("c" + number));
    };
    for (int k = 0; k < kInFlight; ++k) {
      auto c = std::make_unique<Norvel::Web::CoreWebClient>();
      auto* raw = c.get();
      // raw is captured by value because it is local to this loop pass; it stays valid after the
      // move below, which transfers ownership without moving the client. The same client then
      // fetches file after file.
      c->SetDownloadFileCompleted([&, raw](const Norvel::Web::WebResult&) {
        std::lock_guard lock(m);
        ++done;
        if (next < kFiles) start(*raw);
        // Notifying under the lock keeps the waiter from returning, and destroying cv, before this
        // call is over.
        cv.notify_all();
      });
      clients.push_back(std::move(c));
    }
    {
      // Holding the lock across all three starts gives them indices 0, 1 and 2; an early
      // completion has to wait before it takes index 3.
      std::lock_guard lock(m);
      for (auto& c : clients) start(*c);
    }
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done == kFiles; });
    completed += kFiles;
  }
  state.SetBytesProcessed(completed * static_cast<std::int64_t>(kFileBytes));
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(completed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoreWebClientThreeAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// `curl --parallel --parallel-max 3` fetching the same 200 files (one process per iteration).
void BM_CurlParallelMax3(benchmark::State& state) {
  World& w = TheWorld();
  const fs::path dir = engine::Application::persistentDataPath() / "curl";
  const fs::path config = engine::Application::persistentDataPath() / "curl.cfg";
  {
    fs::create_directories(dir);
    // The enclosing block closes, and so flushes, the file before curl reads it. Each url line is
    // followed by the output line that belongs to it.
    std::ofstream cfg(config);
    for (int i = 0; i < kFiles; ++i) {
      const std::string number = std::to_string(i);
      cfg << "url = \"" << w.urls[static_cast<std::size_t>(i)] << "\"\noutput = \"" << (dir / ("c" + number)).string()
          << "\"\n";
    }
  }
  // --fail turns an HTTP error into a non-zero exit status, which the loop checks. The quotes keep
  // a path with spaces as one shell argument.
  const std::string command = "curl --silent --show-error --no-progress-meter --fail --parallel --parallel-max 3 --config '" +
                              config.string() + "'";
  std::int64_t completed = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
    completed += kFiles;
  }
  state.SetBytesProcessed(completed * static_cast<std::int64_t>(kFileBytes));
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(completed), benchmark::Counter::kIsRate);
}
// Wall time is needed because curl's work happens in a child process, outside this process's own
// CPU time.
BENCHMARK(BM_CurlParallelMax3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same without curl's own process start-up: each iteration also times a curl that starts, copies
// one empty local file and ends, and only the difference counts (the client above starts nothing per
// batch, so this is the figure to set beside it).
void BM_CurlParallelMax3_WithoutStartUp(benchmark::State& state) {
  World& w = TheWorld();
  const fs::path dir = engine::Application::persistentDataPath() / "curl";
  const fs::path config = engine::Application::persistentDataPath() / "curl.cfg";
  {
    fs::create_directories(dir);
    std::ofstream cfg(config);
    for (int i = 0; i < kFiles; ++i) {
      const std::string number = std::to_string(i);
      cfg << "url = \"" << w.urls[static_cast<std::size_t>(i)] << "\"\noutput = \""
          << (dir / ("c" + number)).string() << "\"\n";
    }
  }
  const std::string command =
      "curl --silent --show-error --no-progress-meter --fail --parallel --parallel-max 3 --config '" +
      config.string() + "'";
  // Touches no network. It runs through std::system like the real command, so the cost of starting
  // the shell is subtracted as well.
  const std::string startUp = "curl --silent --show-error --fail --output /dev/null file:///dev/null";
  std::int64_t completed = 0;
  double startUpSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (std::system(startUp.c_str()) != 0) {
      state.SkipWithError("curl failed to start");
      break;
    }
    const auto t1 = Clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
    const auto t2 = Clock::now();
    const double start = std::chrono::duration<double>(t1 - t0).count();
    startUpSeconds += start;
    // With 12 ms for the start-up run and 150 ms for the batch, 138 ms is recorded. The two are
    // separate measurements, so noise could make the difference negative; it is held at zero.
    state.SetIterationTime(std::max(0.0, std::chrono::duration<double>(t2 - t1).count() - start));
    completed += kFiles;
  }
  state.SetBytesProcessed(completed * static_cast<std::int64_t>(kFileBytes));
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(completed), benchmark::Counter::kIsRate);
  // completed / kFiles is the number of finished iterations: 600 files are 3, so 0.036 s in total
  // gives 12 ms. The lower bound of 1 avoids dividing by zero when the first iteration fails.
  state.counters["start_up_ms"] =
      startUpSeconds * 1e3 / static_cast<double>(std::max<std::int64_t>(1, completed / kFiles));
}
BENCHMARK(BM_CurlParallelMax3_WithoutStartUp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the shared World can be taken down in a fixed
// order after the last benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gWorld) {
    // The framework is reset while the runtime and server still exist; only then is the World
    // destroyed.
    Norvel::Core::ResetForTests();
    gWorld.reset();
  }
  return 0;
}
