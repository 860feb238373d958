// The sandbash command line run in-process, as the app tests drive it: what it printed and how it ended,
// and the app's registration seams emptied after each test.
#pragma once

#include "app/CommandLine.h"
#include "app/PlayExtensions.h"
#include "app/StartupHooks.h"
#include "app/StatusProviders.h"

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace app_test {

struct CommandRun {
  int code = -1;
  std::string out, err;

  // The lines of standard output that start with `prefix`.
  std::vector<std::string> Lines(std::string_view prefix) const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
  // The run's "done:" line ("" when there is none).
  std::string Summary() const {
    auto done = Lines("done:");
    return done.empty() ? "" : done.front();
  }
};

// `sandbash ARGS...`.
inline CommandRun RunSandbash(std::vector<std::string> args) {
  args.insert(args.begin(), "sandbash");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  CommandRun r;
  r.code = app::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The value of `key=` in a progress or summary line: the field that starts the line or follows a space.
inline std::string Field(const std::string& line, const std::string& key) {
  const std::string wanted = key + "=";
  std::size_t at = line.rfind(wanted, 0) == 0 ? 0 : std::string::npos;
  if (at == std::string::npos) {
    at = line.find(" " + wanted);
    if (at == std::string::npos) return "";
    ++at;
  }
  const auto start = at + wanted.size();
  return line.substr(start, line.find(' ', start) - start);
}

// What plays register on the app's seams stays with the test that did it.
inline void ClearAppSeams() {
  app::StartupHooks::Clear();
  app::StatusProviders::Clear();
  app::PlayExtensions::Clear();
}

}  // namespace app_test
