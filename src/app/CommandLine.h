// The sandbash command line: sub-commands, their options and the process exit codes.
//   sandbash play [--level NAME] [--headless] [--seconds N] [--speed max|real] [--input SCRIPT]
//                 [--data-dir DIR] [--persistent-dir DIR] [--screenshot FILE] [--frame-rate N]
//                 [--app-id ID] [--verbose]
//   sandbash check-level FILE... [--data-dir DIR]
#pragma once

#include <iosfwd>

namespace app {

// Exit codes of the sandbash executable.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,  // a level failed to load or check, an input script was refused, the run failed
  kExitUsage = 2,    // bad command line, or options this run cannot honour (--screenshot without a window)
  // A run ended by a signal exits with 128 + its number: 130 for SIGINT, 143 for SIGTERM.
};

// Parses the arguments and runs the chosen sub-command; returns the process exit code.
int RunCommandLine(int argc, const char* const* argv);
int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace app
