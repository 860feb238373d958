// Extra fields of the headless progress line: each provider gives the value of one "name=value" field
// (an empty value leaves the field out), in the order the providers were added.
//
//   app::StatusProviders::Add("lap", [] { return std::to_string(LevelManager::Instance->lap); });
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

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
  // Fields of the summary line only (results known once the run is over), same form.
  static void AddSummary(std::string name, Provider provider);
  static std::string SummaryFields();

 private:
  static std::string Collect(const std::vector<std::pair<std::string, Provider>>& providers);
};

}  // namespace app
