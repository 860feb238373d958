#include "app/CommandLine.h"

#include "app/Batch.h"
#include "app/HeadlessPlay.h"
#include "app/DevServices.h"
#include "app/LevelCheck.h"
#include "app/Messages.h"
#include "app/PlayExtensions.h"
#include "app/Registration.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <iostream>
#include <map>
#include <system_error>

#ifndef SANDBASH_VERSION
#define SANDBASH_VERSION "0.0.0"
#endif

namespace app {

namespace {

// Reads a number given on the command line: "" when it is one and `check` takes it, else the refusal.
// Values too large for a double are out of range, not "not a number".
template <class Check>
std::string ParseNumber(const std::string& option, const std::string& text, double& value, Check check) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  double parsed = 0;
  const auto [stop, ec] = std::from_chars(begin, end, parsed);
  if (text.empty() || stop != end || (ec != std::errc{} && ec != std::errc::result_out_of_range))
    return option + ": '" + Printable(text) + "' is not a number";
  if (ec == std::errc::result_out_of_range || !std::isfinite(parsed)) parsed = HUGE_VAL;
  if (std::string why = check(parsed); !why.empty()) return why;
  value = parsed;
  return {};
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv) {
  return RunCommandLine(argc, argv, std::cout, std::cerr);
}

int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App cli{"Sandbash Rally: an arcade car-destruction game.", "sandbash"};
  cli.set_version_flag("--version", std::string("sandbash ") + SANDBASH_VERSION);
  cli.require_subcommand(0, 1);

  PlayOptions play;
  std::string speed = "max";
  CLI::App* playCmd = cli.add_subcommand("play", "Play a level (in a window when there is a display).");
  playCmd->add_option(
      "--level", play.level,
      "Level name under <data>/levels/ or a level file (default: first, or sample when the data "
      "folder has no first level)");
  playCmd->add_flag("--headless", play.headless, "Run without a window (also the case without a display)");
  playCmd->add_flag("--headless-fallback", play.headlessFallback,
                    "Play headless when the display cannot be opened (without it that is an error)");
  std::string seconds = "30";
  std::string frameRate = "60";
  std::string startLevel = "1";
  playCmd->add_option("--start-level", startLevel,
                      "Level of the scene to start at, counted from 1 (a scene with a LevelLoader holds several)")
      ->type_name("N")
      ->capture_default_str();
  CLI::Option* secondsOption = playCmd->add_option("--seconds", seconds, "Simulated seconds to run, at most 1000000 (a window: until closed)")
      ->type_name("SECONDS")
      ->capture_default_str();
  playCmd->add_option("--speed", speed, "max: as fast as possible; real: at the wall clock's pace")
      ->capture_default_str()
      ->check(CLI::IsMember({"max", "real"}));
  playCmd->add_option("--input", play.inputScript,
                      "Input script to play (format: README, \"Input scripts\")");
  playCmd->add_option("--data-dir", play.dataDir,
                      "Read-only data folder (default: $SANDBASH_DATA_DIR, the source tree's data, or the "
                      "installed share/sandbash/data)");
  playCmd->add_option(
      "--persistent-dir", play.persistentDir,
      "Per-user data folder: settings, logs, caches (default: $XDG_DATA_HOME/com.sandbash.rally)");
  playCmd->add_option("--screenshot", play.screenshot, "Write a frame to FILE as PNG (at --screenshot-at, default the end; drawn offscreen when headless)");
  playCmd
      ->add_option("--app-id", play.applicationIdentifier,
                   "Application identifier; names the per-user folders (default: " SANDBASH_APP_ID ")")
      ->check([](const std::string& id) {
        const std::string why = CheckApplicationIdentifier(id);
        return why.empty() ? why : "the application identifier " + why;
      });
  playCmd
      ->add_option("--frame-rate", frameRate,
                   "Frames per simulated second (1 to 1000), unless the game sets its own")
      ->type_name("N")
      ->capture_default_str();
  playCmd->add_flag("--verbose", play.verbose,
                    "Also write the console's info lines (framework start-up, services) to standard error; "
                    "they always go to <persistent>/Logs/console.log");

  RegisterAllPlayOptions();
  std::map<std::string, std::string> extraValues;
  std::map<std::string, CLI::Option*> extraOptions;
  for (const PlayOption& extra : PlayExtensions::Options()) {
    try {
      extraOptions[extra.name] = extra.isFlag ? playCmd->add_flag(extra.name, extra.help)
                                              : playCmd->add_option(extra.name, extraValues[extra.name], extra.help);
    } catch (const CLI::ConstructionError& e) {
      err << "play: the added option '" << extra.name << "' cannot be used: " << e.what() << "\n";
      return kExitUsage;
    }
  }

  std::vector<std::string> levels;
  std::string checkDataDir;
  CLI::App* checkCmd = cli.add_subcommand("check-level", "Validate level files without playing them.");
  checkCmd->add_option("FILE", levels, "Level names or files")->required();
  checkCmd->add_option("--data-dir", checkDataDir, "Read-only data folder (as for play)");

  VopaServerArgs vopaArgs;
  CLI::App* vopaCmd = AddVopaServerCommand(cli, vopaArgs);

  BatchArgs batchArgs;
  CLI::App* batchCmd = AddBatchCommand(cli, batchArgs);

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = cli.exit(e, out, err);
    return code == 0 ? kExitOk : kExitUsage;
  }

  if (playCmd->parsed()) {
    play.speed = speed == "real" ? PlayOptions::Speed::Real : PlayOptions::Speed::Max;
    play.secondsGiven = secondsOption->count() > 0;
    std::string refusal = ParseNumber("--seconds", seconds, play.seconds, CheckSeconds);
    if (refusal.empty()) {
      double rate = 0;
      refusal = ParseNumber("--frame-rate", frameRate, rate, [](double r) {
        return r == std::floor(r) ? CheckFrameRate(static_cast<int>(r)) : CheckFrameRate(0);
      });
      if (refusal.empty()) play.frameRate = static_cast<int>(rate);
    }
    if (refusal.empty()) {
      double start = 0;
      refusal = ParseNumber("--start-level", startLevel, start, [](double n) {
        return n == std::floor(n) && n >= 1 && n <= PlayOptions::kMaxStartLevel
                   ? std::string()
                   : std::string("the start level is counted from 1 and must be a whole number");
      });
      if (refusal.empty()) play.startLevel = static_cast<int>(start);
    }
    if (!refusal.empty()) {
      err << "play: " << refusal << "\n";
      return kExitUsage;
    }
    for (const PlayOption& extra : PlayExtensions::Options()) {
      if (extraOptions[extra.name]->count() == 0 || !extra.apply) continue;
      if (std::string error = extra.apply(extraValues[extra.name]); !error.empty()) {
        err << "play: " << extra.name << ": " << error << "\n";
        return kExitUsage;
      }
    }
    return RunPlay(play, out, err);
  }
  if (checkCmd->parsed()) return CheckLevels(levels, checkDataDir, out, err);
  if (vopaCmd->parsed()) return RunVopaServer(vopaArgs, out, err);
  if (batchCmd->parsed()) return RunBatchCommand(*batchCmd, batchArgs, out, err);
  out << cli.help();
  return kExitUsage;
}

}  // namespace app
