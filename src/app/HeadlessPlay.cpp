#include "app/HeadlessPlay.h"

#include "app/CommandLine.h"
#include "app/DataFolders.h"
#include "app/Presentation.h"
#include "app/Registration.h"
#include "app/StartupHooks.h"
#include "app/StatusProviders.h"
#include "engine/core/Console.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputSystem.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <ostream>
#include <thread>

namespace app {

namespace {

// Frame boundaries are sums of 1/frameRate; a second may end a hair short of the whole number.
constexpr double kClockTolerance = 1e-9;

std::string Format(const char* fmt, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

// Runs the start-up hooks for the scope of a run and their shut-down at its end, also on early returns.
class StartedHooks {
 public:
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

// Objects of the level itself; the framework's persistent objects come and go with its services.
std::size_t ObjectCount() {
  return engine::Scene::Active().objectCount();
}

}  // namespace

std::string CheckApplicationIdentifier(const std::string& id) {
  if (id.empty() || id.size() > 255) return "must be 1 to 255 characters";
  bool partStart = true;
  for (const char c : id) {
    if (c == '.') {
      if (partStart) return "has an empty part (two dots, or a dot at the start)";
      partStart = true;
      continue;
    }
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return std::string("may hold only letters, digits, '_', '-' and '.', not '") + c + "'";
    partStart = false;
  }
  if (partStart) return "ends with a dot";
  return {};
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

std::string DefaultLevel(const std::string& dataDir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(dataDir) / "levels" / "first.json", ec)
             ? "first"
             : "sample";
}

int RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& err) {
  if (!(options.seconds > 0) || !std::isfinite(options.seconds)) {
    err << "play: --seconds must be a positive number of simulated seconds\n";
    return kExitUsage;
  }
  if (options.frameRate <= 0) {
    err << "play: --frame-rate must be a positive number of frames per second\n";
    return kExitUsage;
  }
  // A display opens the game window; a screenshot is drawn offscreen when there is none.
  bool window = !options.headless && HasDisplay();

  const DataFolderChoice data = ChooseDataFolder(options.dataDir);
  std::error_code ec;
  if (!std::filesystem::is_directory(data.path, ec)) {
    err << "play: the data folder '" << data.path.string() << "' (from " << data.source
        << ") does not exist; pass --data-dir DIR or set SANDBASH_DATA_DIR\n";
    return kExitFailure;
  }

  std::optional<engine::InputScript> script;
  if (!options.inputScript.empty()) {
    std::vector<std::string> errors;
    script = engine::InputScript::Load(options.inputScript, errors);
    if (!script) {
      err << "play: the input script was refused:\n";
      for (const auto& e : errors) err << "  " << e << "\n";
      return kExitFailure;
    }
  }

  const std::string level = options.level.empty() ? DefaultLevel(data.path.string()) : options.level;
  const bool real = options.speed == PlayOptions::Speed::Real;
  try {
    engine::RuntimeDef def;
    def.targetFrameRate = options.frameRate;
    def.headless = true;
    def.realTimePacing = real;
    def.dataDir = data.path;
    def.persistentDir = options.persistentDir;
    def.applicationIdentifier =
        options.applicationIdentifier.empty() ? std::string(SANDBASH_APP_ID) : options.applicationIdentifier;
    engine::Runtime runtime(def);
    RegisterAllTypes();
    RegisterAllSystems(runtime);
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
      err << "play: " << presentationError << "; playing headless\n";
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

    const engine::SceneLoadResult loaded = engine::SceneManager::LoadSceneNow(level);
    if (!loaded.ok) {
      err << "play: the level '" << level << "' did not load:\n" << loaded.Describe() << "\n";
      return kExitFailure;
    }
    out << "play: level=" << level << (window ? " window" : " headless") << " seconds="
        << (window && !options.secondsGiven ? std::string("until-closed") : Format("%g", options.seconds))
        << " speed=" << (real ? "real" : "max") << " frame_rate=" << options.frameRate
        << " data=" << data.path.string() << "\n";

    using Clock = std::chrono::steady_clock;
    const auto wallStart = Clock::now();
    const double clockStart = engine::Time::realtimeSinceStartup();
    const std::int64_t stepsStart = runtime.fixedStepCount();
    const int lastReport = static_cast<int>(std::floor(options.seconds + kClockTolerance));
    int nextReport = 1;
    std::int64_t frames = 0;
    double simulated = 0;
    // A window plays until it is closed unless a length was asked for.
    const bool untilClosed = window && !options.secondsGiven;
    double frameLength = 1.0 / std::max(1, engine::Time::targetFrameRate());
    while ((untilClosed || simulated + kClockTolerance < options.seconds) && !runtime.quitRequested()) {
      if (window) {
        if (!presentation.PumpEvents()) break;
        runtime.Frame(frameLength);
        frameLength = presentation.PaceFrame();
      } else {
        runtime.Frame();
      }
      ++frames;
      simulated = engine::Time::realtimeSinceStartup() - clockStart;
      if (nextReport <= lastReport && simulated + kClockTolerance >= nextReport) {
        out << "t=" << Format("%.2f", simulated) << " frame=" << frames << " objects=" << ObjectCount()
            << StatusProviders::Fields() << "\n";
        out.flush();
        while (nextReport <= lastReport && simulated + kClockTolerance >= nextReport) ++nextReport;
      }
      if (real && !window)
        std::this_thread::sleep_until(wallStart + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(simulated)));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    // The game may have set its own frame rate after the header line; the summary says what ran.
    out << "done: frames=" << frames << " fixed_steps=" << (runtime.fixedStepCount() - stepsStart)
        << " frame_rate=" << engine::Time::targetFrameRate() << StatusProviders::Fields() << StatusProviders::SummaryFields() << " simulated=" << Format("%.2f", simulated) << "s wall=" << Format("%.3f", wall)
        << "s sim_per_wall=" << Format("%.1f", wall > 0 ? simulated / wall : 0.0)
        << (runtime.quitRequested() ? " (quit by the game)" : "") << "\n";
    if (std::string shotError; !presentation.Finish(shotError)) {
      err << "play: the screenshot was not written: " << shotError << "\n";
      return kExitFailure;
    }
    if (presentation.screenshotWritten()) out << "screenshot: " << options.screenshot << "\n";
    if (const FrameFigures& f = presentation.figures(); window && f.frames > 0)
      out << "drawn: frames=" << f.frames << " draw=" << Format("%.2f", f.drawMs / f.frames)
          << "ms present=" << Format("%.2f", f.presentMs / f.frames) << "ms draw_calls="
          << Format("%.0f", f.drawCalls / f.frames) << " triangles=" << Format("%.0f", f.triangles / f.frames) << "\n";
  } catch (const std::exception& e) {
    err << "play: the run failed: " << e.what() << "\n";
    return kExitFailure;
  }
  engine::Console::Flush();
  return kExitOk;
}

}  // namespace app
