// Extra fields of the headless progress line: each provider gives the value of one "name=value" field
// (an empty value leaves the field out), in the order the providers were added; the summary line has
// fields of its own.
//
//   app::StatusProviders::Add("lap", [] { return std::to_string(LevelManager::Instance->lap); });
#pragma once

#include <functional>
#include <string>

namespace app {

class StatusProviders {
 public:
  using Provider = std::function<std::string()>;
  static void Add(std::string name, Provider provider);  // replaces a provider of the same name
  static bool Remove(const std::string& name);
  static void Clear();
  // " name=value name2=value2" for the providers with a value; a provider that throws is left out (and
  // reported on the console once).
  static std::string Fields();

  // Fields of the summary at the end of a run, after the frame counts (same rules).
  static void AddSummary(std::string name, Provider provider);
  static std::string SummaryFields();
};

}  // namespace app
