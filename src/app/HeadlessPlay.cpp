#include "app/HeadlessPlay.h"

#include "app/CommandLine.h"
#include "app/DataFolders.h"
#include "app/Presentation.h"
#include "app/Messages.h"
#include "app/Registration.h"
#include "app/StartupHooks.h"
#include "app/StatusProviders.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputSystem.h"
#include "game/flow/GameRegistration.h"
#include "game/flow/LevelLoader.h"

#include <signal.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <thread>

namespace app {

namespace {

// Frame boundaries are sums of 1/frameRate; a second may end a hair short of the whole number.
constexpr double kClockTolerance = 1e-9;

// The format must take exactly one double. Text beyond 63 characters is cut off, not written past
// the buffer.
std::string Format(const char* fmt, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

// Runs the start-up hooks for the scope of a run and their shut-down at its end, also on early returns.
class StartedHooks {
 public:
  // When a hook refuses, started_ stays false and the destructor leaves out the shut-down.
  bool Start(std::string& error) {
    started_ = StartupHooks::RunStartup(error);
    return started_;
  }
  ~StartedHooks() {
    if (started_) StartupHooks::RunShutdown();
  }

 private:
  bool started_ = false;
};

// The console's standard-error level for the scope of a run.
class ConsoleLevelScope {
 public:
  // The initializer saves the old level before the body replaces it; the two must not swap.
  // Copying is deleted because a copy would restore the level a second time, at the wrong moment.
  explicit ConsoleLevelScope(engine::LogLevel lowest) : saved_(engine::Console::StandardErrorLevel()) {
    engine::Console::SetStandardErrorLevel(lowest);
  }
  ~ConsoleLevelScope() { engine::Console::SetStandardErrorLevel(saved_); }
  ConsoleLevelScope(const ConsoleLevelScope&) = delete;
  ConsoleLevelScope& operator=(const ConsoleLevelScope&) = delete;

 private:
  engine::LogLevel saved_;
};

// SIGINT and SIGTERM during a run ask it to stop after the frame; a second one ends the program at once
// (the handler resets itself). The earlier handlers come back at the end of the run.
volatile std::sig_atomic_t gStopSignal = 0;
extern "C" void OnStopSignal(int signal) { gStopSignal = signal; }

class StopSignals {
 public:
  StopSignals() {
    // Cleared before the handlers are installed, so that a signal arriving right after is not
    // wiped out.
    gStopSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &savedInt_);
    sigaction(SIGTERM, &action, &savedTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGTERM, &savedTerm_, nullptr);
    gStopSignal = 0;
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  int Signal() const { return gStopSignal; }

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedTerm_ {};
};

const char* SignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

// Objects of the level itself; the framework's persistent objects come and go with its services.
std::size_t ObjectCount() {
  return engine::Scene::Active().objectCount();
}

// The levels a run can start at: the level objects of the scene's LevelLoader, else the scene itself.
int LevelCount() {
  const game::LevelLoader* loader = game::LevelLoader::Instance();
  return loader && !loader->levels.empty() ? static_cast<int>(loader->levels.size()) : 1;
}

}  // namespace

// Walks the text once; partStart is true while the current part has no character yet. In "com..x"
// the second dot finds it still true and is refused, and in "com." it is still true after the
// loop.
std::string CheckApplicationIdentifier(const std::string& id) {
  if (id.empty() || id.size() > 255) return "must be 1 to 255 characters";
  bool partStart = true;
  for (const char c : id) {
    if (c == '.') {
      if (partStart) return "has an empty part (two dots, or a dot at the start)";
      partStart = true;
      continue;
    }
    // Plain ranges keep the answer independent of the locale, and bytes of non-ASCII letters are
    // refused.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return std::string("may hold only letters, digits, '_', '-' and '.', not '") + c + "'";
    partStart = false;
  }
  if (partStart) return "ends with a dot";
  return {};
}

// A variable that is set but empty does not count as a display.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// "sample" is returned without a look at the disk; RunPlay's CheckLevelExists reports it when it
// is missing.
std::string DefaultLevel(const std::string& dataDir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(dataDir) / "levels" / "first.json", ec)
             ? "first"
             : "sample";
}

// Asking for the good range, not the bad one, also refuses NaN, for which both comparisons are
// false.
std::string CheckSeconds(double seconds) {
  if (seconds > 0 && seconds <= PlayOptions::kMaxSeconds) return {};
  return "--seconds must be a positive number of seconds, at most 1000000 (about 11 days of simulated time)";
}

std::string CheckFrameRate(int frameRate) {
  if (frameRate >= 1 && frameRate <= PlayOptions::kMaxFrameRate) return {};
  return "--frame-rate must be a whole number of frames per second from 1 to 1000";
}

namespace {

// "" when `folder` exists (or can be made) and a file can be written in it, else the reason.
std::string CheckWritableFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return ec.message();
  if (!std::filesystem::is_directory(folder, ec)) return "it is not a folder";
  const std::filesystem::path probe = folder / (".sandbash-write-check-" + std::to_string(::getpid()));
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  if (!f) return std::strerror(errno);
  std::fclose(f);
  std::filesystem::remove(probe, ec);
  return {};
}

// For a run without a writable per-user folder: what would be written there stays in memory.
class MemoryOnlyScope {
 public:
  MemoryOnlyScope() { engine::Application::SetPersistentKeptInMemory(true); }
  ~MemoryOnlyScope() { engine::Application::SetPersistentKeptInMemory(false); }
  MemoryOnlyScope(const MemoryOnlyScope&) = delete;
  MemoryOnlyScope& operator=(const MemoryOnlyScope&) = delete;
};

}  // namespace

int RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& err) {
  for (const std::string& refusal : {CheckSeconds(options.seconds), CheckFrameRate(options.frameRate)}) {
    if (refusal.empty()) continue;
    err << "play: " << refusal << "\n";
    return kExitUsage;
  }
  // A display opens the game window; a screenshot is drawn offscreen when there is none.
  bool window = !options.headless && HasDisplay();
  if (const double shotAt = PresentationSettings::Current().screenshotAt; shotAt >= 0) {
    if (options.screenshot.empty()) {
      err << "play: --screenshot-at says when to take the screenshot; give the file with --screenshot FILE\n";
      return kExitUsage;
    }
    // A window without --seconds plays until it is closed: any time may come.
    if ((!window || options.secondsGiven) && shotAt > options.seconds + kClockTolerance) {
      err << "play: --screenshot-at " << Format("%g", shotAt) << " is after the end of the run at "
          << Format("%g", options.seconds) << " s; give --seconds " << Format("%g", std::ceil(shotAt))
          << " or more, or an earlier time\n";
      return kExitUsage;
    }
  }
  if (!options.screenshot.empty()) {
    if (const std::string why = CheckScreenshotFile(options.screenshot); !why.empty()) {
      err << "play: " << why << "\n";
      return kExitUsage;  // a file name that cannot be, like any other bad option value
    }
  }

  const DataFolderChoice data = ChooseDataFolder(options.dataDir);
  if (const std::string why = CheckDataFolder(data); !why.empty()) {
    err << "play: " << why << "\n";
    return kExitFailure;
  }

  std::optional<engine::InputScript> script;
  if (!options.inputScript.empty()) {
    std::error_code ec;
    if (std::filesystem::is_directory(options.inputScript, ec)) {
      err << "play: the input script '" << Printable(options.inputScript)
          << "' is a folder; pass the script's file\n";
      return kExitFailure;
    }
    std::vector<std::string> errors;
    script = engine::InputScript::Load(options.inputScript, errors);
    if (!script) {
      err << "play: the input script was refused:\n" << ListErrors(errors);
      return kExitFailure;
    }
  }

  // The per-user folder: one given that cannot be written is refused; the default one, when it cannot be
  // written, leaves the settings and the console log in memory for the run, said once here.
  const std::string identifier =
      options.applicationIdentifier.empty() ? std::string(SANDBASH_APP_ID) : options.applicationIdentifier;
  engine::Application::Configure(data.path, options.persistentDir, {}, identifier);
  const std::filesystem::path persistent = engine::Application::persistentDataPath();
  std::optional<MemoryOnlyScope> memoryOnly;
  if (const std::string why = CheckWritableFolder(persistent); !why.empty()) {
    if (!options.persistentDir.empty()) {
      err << "play: --persistent-dir: '" << Printable(persistent.string(), 300) << "' cannot be written (" << why
          << "); give a folder you can write to\n";
      return kExitUsage;
    }
    err << "play: warning: the per-user folder '" << Printable(persistent.string(), 300) << "' cannot be written ("
        << why << "); the settings and the console log are kept in memory for this run\n";
    memoryOnly.emplace();
  }

  const std::string level = options.level.empty() ? DefaultLevel(data.path.string()) : options.level;
  const bool real = options.speed == PlayOptions::Speed::Real;
  const ConsoleLevelScope consoleLevel(options.verbose ? engine::LogLevel::Info : engine::LogLevel::Warning);
  StopSignals stop;
  try {
    engine::RuntimeDef def;
    def.targetFrameRate = options.frameRate;
    def.headless = true;
    def.realTimePacing = real;
    def.dataDir = data.path;
    def.persistentDir = options.persistentDir;
    def.applicationIdentifier = identifier;
    engine::Runtime runtime(def);
    if (const std::string why = CheckLevelExists(level, engine::SceneManager::Resolve(level), data.path);
        !why.empty()) {
      err << "play: " << why << "\n";
      return kExitFailure;
    }
    RegisterAllTypes();
    // Without a window nobody listens: no sound device (nor its mixing thread) unless a backend is named.
    RegisterAllSystems(runtime, window || std::getenv("ALSOFT_DRIVERS") != nullptr);
    RegisterAllStartupHooks();
    RegisterAllStatusProviders();
    if (script) runtime.GetSystem<engine::InputSystem>()->Play(std::move(*script));
    Presentation presentation;
    std::string presentationError;
    if (!presentation.Start(runtime, window, options.screenshot, presentationError)) {
      if (!window || !options.screenshot.empty()) {
        err << "play: " << presentationError << "\n";
        return kExitFailure;
      }
      if (!options.headlessFallback) {
        err << "play: " << presentationError
            << "\nplay: check DISPLAY (or WAYLAND_DISPLAY); --headless plays without a window, "
               "--headless-fallback plays headless when the display cannot be opened\n";
        return kExitFailure;
      }
      err << "play: " << presentationError << "; playing headless (--headless-fallback)\n";
      window = false;
      if (!presentation.Start(runtime, false, options.screenshot, presentationError)) {
        err << "play: " << presentationError << "\n";
        return kExitFailure;
      }
    }

    StartedHooks hooks;
    std::string hookError;
    if (!hooks.Start(hookError)) {
      err << "play: " << hookError << "\n";
      return kExitFailure;
    }

    game::LevelLoader::RequestStartLevel(options.startLevel - 1);
    const engine::SceneLoadResult loaded = engine::SceneManager::LoadSceneNow(level);
    game::LevelLoader::RequestStartLevel(0);
    if (!loaded.ok) {
      err << "play: the level '" << level << "' did not load:\n" << loaded.Describe() << "\n";
      return kExitFailure;
    }
    if (const int count = LevelCount(); options.startLevel > count) {
      err << "play: --start-level " << options.startLevel << ": the level '" << level << "' has "
          << count << (count == 1 ? " level" : " levels") << "\n";
      return kExitUsage;
    }
    // The level's own components may have set the frame rate while it loaded; say what runs.
    if (options.frameRateGiven && engine::Time::targetFrameRate() != options.frameRate)
      err << "play: the level sets its own frame rate: it runs at " << engine::Time::targetFrameRate()
          << " frames per second, not the " << options.frameRate << " of --frame-rate\n";
    out << "play: level=" << level << (window ? " window" : " headless") << " seconds="
        << (window && !options.secondsGiven ? std::string("until-closed") : Format("%g", options.seconds))
        << " speed=" << (real ? "real" : "max") << " frame_rate=" << engine::Time::targetFrameRate()
        << " data=" << data.path.string() << "\n";
    if (const std::string steering = game::PlayerInputDescription(); !steering.empty())
      out << "input: " << steering << (script ? " (events from " + options.inputScript + ")" : std::string())
          << "\n";
    out.flush();

    using Clock = std::chrono::steady_clock;
    const auto wallStart = Clock::now();
    const double clockStart = engine::Time::realtimeSinceStartup();
    const std::int64_t stepsStart = runtime.fixedStepCount();
    // A window plays until it is closed unless a length was asked for, and reports every second of it.
    const bool untilClosed = window && !options.secondsGiven;
    const auto lastReport = untilClosed
                                ? std::numeric_limits<std::int64_t>::max()
                                : static_cast<std::int64_t>(std::floor(options.seconds + kClockTolerance));
    std::int64_t nextReport = 1;
    std::int64_t frames = 0;
    double simulated = 0;
    while ((untilClosed || simulated + kClockTolerance < options.seconds) && !runtime.quitRequested() &&
           !stop.Signal()) {
      if (window) {
        if (!presentation.PumpEvents()) break;
        // A window's frames last 1 / target rate on the engine's clock too, paced to the wall clock: the
        // window's input lands on the same frames and fixed steps as it does when the recording replays.
        runtime.Frame();
        presentation.PaceFrame();
      } else {
        runtime.Frame();
      }
      ++frames;
      simulated = engine::Time::realtimeSinceStartup() - clockStart;
      if (nextReport <= lastReport && simulated + kClockTolerance >= static_cast<double>(nextReport)) {
        out << "t=" << Format("%.2f", simulated) << " frame=" << frames << " objects=" << ObjectCount()
            << StatusProviders::Fields() << "\n";
        out.flush();
        while (nextReport <= lastReport && simulated + kClockTolerance >= static_cast<double>(nextReport))
          ++nextReport;
      }
      if (real && !window)
        std::this_thread::sleep_until(wallStart + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(simulated)));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    const int signal = stop.Signal();
    out << "done: frames=" << frames << " fixed_steps=" << (runtime.fixedStepCount() - stepsStart)
        << " frame_rate=" << engine::Time::targetFrameRate() << StatusProviders::Fields()
        << StatusProviders::SummaryFields()
        << " simulated=" << Format("%.2f", simulated) << "s wall=" << Format("%.3f", wall)
        << "s sim_per_wall=" << Format("%.1f", wall > 0 ? simulated / wall : 0.0)
        << (runtime.quitRequested() ? " (quit by the game)" : "")
        << (signal ? std::string(" (stopped by ") + SignalName(signal) + ")" : std::string()) << "\n";
    out.flush();
    if (std::string shotError; !presentation.Finish(shotError)) {
      err << "play: the screenshot was not written: " << shotError << "\n";
      return kExitFailure;
    }
    if (presentation.screenshotWritten()) out << "screenshot: " << options.screenshot << "\n";
    if (const FrameFigures& f = presentation.figures(); window && f.frames > 0)
      out << "drawn: frames=" << f.frames << " draw=" << Format("%.2f", f.drawMs / f.frames)
          << "ms present=" << Format("%.2f", f.presentMs / f.frames) << "ms draw_calls="
          << Format("%.0f", f.drawCalls / f.frames) << " triangles=" << Format("%.0f", f.triangles / f.frames) << "\n";
    out.flush();
    if (signal) {
      engine::Console::Flush();
      return 128 + signal;  // the hooks stop and the engine saves the settings on the way out
    }
  } catch (const std::exception& e) {
    err << "play: the run failed: " << e.what() << "\n";
    return kExitFailure;
  }
  engine::Console::Flush();
  return kExitOk;
}

}  // namespace app
