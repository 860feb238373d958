// `sandbash play`: loads a level and runs the deterministic frame loop for a span of simulated time,
// printing one progress line per simulated second and a summary:
//   t=1.00 frame=30 objects=19 lap=1 dist=5.6m offset=+0.0m speed=8.4km/h ...
//   done: frames=900 fixed_steps=1500 frame_rate=30 distance=... laps=... simulated=30.00s wall=...
// SIGINT and SIGTERM end the run after the current frame: the summary is printed, the settings saved, and
// the exit code is 128 + the signal's number (130, 143).
#pragma once

#include <iosfwd>
#include <string>

namespace app {

struct PlayOptions {
  enum class Speed { Max, Real };
  // Beyond these a run would take days of wall time at any speed.
  static constexpr double kMaxSeconds = 1e6;
  static constexpr int kMaxFrameRate = 1000;
  static constexpr int kMaxStartLevel = 1000;

  std::string level;          // a name under <data>/levels/ or a file path; empty: DefaultLevel()
  bool headless = false;      // asked for explicitly (a run without a display is headless anyway)
  bool headlessFallback = false;  // a display that cannot be opened plays headless instead of failing
  double seconds = 30;        // simulated seconds to run
  bool secondsGiven = false;  // --seconds was given (a window otherwise plays until it is closed)
  Speed speed = Speed::Max;   // Max: as fast as possible; Real: paced to the wall clock
  std::string inputScript;    // InputScript file; empty: no scripted input
  std::string dataDir;        // empty: ChooseDataFolder's default
  std::string persistentDir;  // empty: the user's data folder
  std::string screenshot;     // PNG of a frame (offscreen when headless)
  int frameRate = 60;         // frames per simulated second unless the game sets its own
  int startLevel = 1;         // level object of the scene's LevelLoader to start at, counted from 1
  bool frameRateGiven = false;  // --frame-rate was given (a level that sets its own rate is then said)
  std::string applicationIdentifier;  // empty: the build's (SANDBASH_APP_ID, "com.sandbash.rally")
  bool verbose = false;  // the console's info lines also go to standard error (always to the log)
};

// The refusals of the run's length and pace, in words: "" when fine.
std::string CheckSeconds(double seconds);
std::string CheckFrameRate(int frameRate);

// The identifier names the per-user folders, so only reverse-domain names are taken: letters, digits,
// '_', '-' and dots between non-empty parts ("com.sandbash.rally"). Returns "" when fine, else the reason.
std::string CheckApplicationIdentifier(const std::string& id);

// "first" when the data folder has that level, else "sample".
std::string DefaultLevel(const std::string& dataDir);

// Runs the play sub-command; progress goes to `out`, problems to `err`. Returns the exit code.
int RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& err);

bool HasDisplay();  // DISPLAY or WAYLAND_DISPLAY is set

}  // namespace app
