/*
 * Reads the command line, picks one command and returns its exit code. The options are declared on
 * a CLI11 parser that is bound to local variables, so those must live until the parse is over;
 * numbers are bound as text and converted afterwards by ParseNumber. For play, the options from
 * PlayExtensions are declared after the built-in ones and applied in list order once the built-in
 * values are accepted. A refusal found here goes to err, behind the name of the program or
 * command, and returns kExitUsage before a command runs.
 */
#include "app/CommandLine.h"

#include "app/Batch.h"
#include "app/HeadlessPlay.h"
#include "app/DevServices.h"
#include "app/LevelCheck.h"
#include "app/Messages.h"
#include "app/PlayExtensions.h"
#include "app/Registration.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <map>
#include <system_error>
#include <vector>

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
  // from_chars takes no leading blank or plus sign, so " 5" and "+5" are refused; "5s" is too,
  // because stop is not at the end.
  const auto [stop, ec] = std::from_chars(begin, end, parsed);
  if (text.empty() || stop != end || (ec != std::errc{} && ec != std::errc::result_out_of_range))
    return option + ": '" + Printable(text) + "' is not a number";
  // from_chars also reads "inf" and "nan". A NaN makes range comparisons false, so a check written
  // as x > max would let it pass; as HUGE_VAL it meets the upper limit like an oversized number.
  if (ec == std::errc::result_out_of_range || !std::isfinite(parsed)) parsed = HUGE_VAL;
  if (std::string why = check(parsed); !why.empty()) return why;
  value = parsed;
  return {};
}

// Letters to change, add or drop to turn one text into the other.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // One row of the table is enough: before pass i, row[j] is the distance from the first i - 1
  // letters of a to the first j of b. At the start that is j added letters.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The next line overwrites row[j], but the following column still needs the old value as its
      // diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The refusal of arguments a command does not take: the first unknown option (with the closest known one
// when it looks like a typing slip), else the first stray value.
std::string DescribeExtras(const CLI::App& command, const std::vector<std::string>& extras) {
  // Options go before stray values because "--sped real" leaves both over, and naming "real" would
  // hide the cause. A lone "-" counts as a value, "-5" as an option.
  const auto option = std::find_if(extras.begin(), extras.end(),
                                   [](const std::string& a) { return a.size() > 1 && a[0] == '-'; });
  if (option == extras.end())
    return extras.empty() ? std::string("unexpected arguments")
                          : "unexpected argument '" + Printable(extras.front()) + "'";
  const std::string given = option->substr(0, option->find('='));
  std::string best;
  std::size_t bestDistance = 0;
  for (const CLI::Option* known : command.get_options()) {
    for (const std::string& name : known->get_lnames()) {
      const std::string candidate = "--" + name;
      const std::size_t d = EditDistance(given, candidate);
      if (best.empty() || d < bestDistance) {
        best = candidate;
        bestDistance = d;
      }
    }
  }
  std::string text = "unknown option " + Printable(given);
  // Two edits are allowed, or a quarter of the length for long names: "--persistant-dir" has 16
  // characters and may be 4 away.
  if (!best.empty() && bestDistance <= std::max<std::size_t>(2, given.size() / 4))
    text += " (did you mean " + best + "?)";
  else
    text += " (see " + std::string(command.get_parent() ? "sandbash " : "") + command.get_name() + " --help)";
  return text;
}

// The sub-command of that name, or null.
CLI::App* FindCommand(CLI::App& cli, const std::string& name) {
  // The filter that takes everything is needed: without one, CLI11 lists only the commands already
  // parsed, which is none before the parse.
  for (CLI::App* command : cli.get_subcommands([](CLI::App*) { return true; }))
    if (command->check_name(name)) return command;
  return nullptr;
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
  // Kept as text so that ParseNumber words the refusal; the defaults pass through the same checks.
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
  CLI::Option* frameRateOption = playCmd
      ->add_option("--frame-rate", frameRate,
                   "Frames per simulated second (1 to 1000), unless the game sets its own")
      ->type_name("N")
      ->capture_default_str();
  playCmd->add_flag("--verbose", play.verbose,
                    "Also write the console's info lines (framework start-up, services) to standard error; "
                    "they always go to <persistent>/Logs/console.log");

  // Options have to be registered by now: the loop that applies them later uses the pointer stored
  // below for each name, so both loops must see the same list.
  RegisterAllPlayOptions();
  // add_option keeps a reference to the string until the parse. Adding to a std::map does not move
  // its elements, so earlier references stay valid.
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

  // A command that does not exist is refused before anything else (also with --help after it).
  if (argc > 1 && argv[1][0] != '-' && !FindCommand(cli, argv[1])) {
    std::string names;
    const auto commands = cli.get_subcommands([](CLI::App*) { return true; });
    for (std::size_t i = 0; i < commands.size(); ++i)
      names += (i == 0 ? "" : i + 1 == commands.size() ? " and " : ", ") + commands[i]->get_name();
    err << "sandbash: unknown command '" << Printable(argv[1]) << "' (the commands are " << names
        << "; see sandbash --help)\n";
    return kExitUsage;
  }

  // ExtrasError is also a ParseError, so its handler has to come first, or leftover arguments
  // would be reported with CLI11's own text.
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ExtrasError&) {
    CLI::App* command = argc > 1 ? FindCommand(cli, argv[1]) : nullptr;
    const CLI::App& owner = command ? *command : cli;
    std::vector<std::string> extras = owner.remaining();
    // Leftovers can sit on the command or on the root. When no command was found, owner is already
    // the root, and nothing is added twice.
    if (command)
      for (const std::string& a : cli.remaining()) extras.push_back(a);
    err << owner.get_name() << ": " << DescribeExtras(owner, extras) << "\n";
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    // CLI11 ends these two by throwing as well, with exit code 0; exit then prints the text to
    // out.
    if (e.get_exit_code() == 0) return cli.exit(e, out, err) == 0 ? kExitOk : kExitUsage;  // --help, --version
    // The command's name first, as for every other refusal.
    CLI::App* command = argc > 1 ? FindCommand(cli, argv[1]) : nullptr;
    const std::string name = command ? command->get_name() : cli.get_name();
    err << name << ": " << Printable(e.what(), 300) << " (see " << (command ? "sandbash " + name : name)
        << " --help)\n";
    return kExitUsage;
  }

  if (playCmd->parsed()) {
    play.speed = speed == "real" ? PlayOptions::Speed::Real : PlayOptions::Speed::Max;
    // Tells RunPlay whether the value was typed or is the default, which a 30 alone cannot show.
    play.secondsGiven = secondsOption->count() > 0;
    play.frameRateGiven = frameRateOption->count() > 0;
    std::string refusal = ParseNumber("--seconds", seconds, play.seconds, CheckSeconds);
    // Each number is read only if the ones before it were accepted, so a single refusal is
    // printed.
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
        // 2.5 differs from its floor and is refused. HUGE_VAL equals its floor but fails the upper
        // bound, so the cast below gets no infinity.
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
    // Readers run in list order and may act at once, as the one of --probe does when it opens its
    // file. A refusal does not undo the readers before it.
    for (const PlayOption& extra : PlayExtensions::Options()) {
      if (extraOptions[extra.name]->count() == 0 || !extra.apply) continue;
      if (std::string error = extra.apply(extraValues[extra.name]); !error.empty()) {
        // Some readers already start their refusal with the option's name: say it once.
        const bool named = error.rfind(extra.name + ":", 0) == 0 || error.rfind(extra.name + " ", 0) == 0;
        err << "play: " << (named ? "" : extra.name + ": ") << error << "\n";
        return kExitUsage;
      }
    }
    return RunPlay(play, out, err);
  }
  if (checkCmd->parsed()) return CheckLevels(levels, checkDataDir, out, err);
  if (vopaCmd->parsed()) return RunVopaServer(vopaArgs, out, err);
  if (batchCmd->parsed()) return RunBatchCommand(*batchCmd, batchArgs, out, err);
  // Reached when no command was given, which require_subcommand(0, 1) allows: the help goes to
  // out, yet the exit code is that of a usage error.
  out << cli.help();
  return kExitUsage;
}

}  // namespace app
