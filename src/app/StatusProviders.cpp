/*
 * Builds text fields from named callbacks held in two process-wide lists, one for progress and one
 * for the summary. The Add functions share AddTo and the field functions share Join, so both lists
 * follow the same rules. Callbacks run afresh on each request.
 */
#include "app/StatusProviders.h"

#include "engine/core/Console.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>
#include <vector>

namespace app {

namespace {
using Providers = std::vector<std::pair<std::string, StatusProviders::Provider>>;
struct Registry {
  Providers providers;
  Providers summary;
  // Names whose failure was already reported. Both lists share it, so a name failing in both is
  // logged once, until Clear.
  std::set<std::string> reported;
};
Registry& R() {
  static Registry r;
  return r;
}

void AddTo(Providers& p, std::string name, StatusProviders::Provider provider) {
  auto it = std::find_if(p.begin(), p.end(), [&](const auto& e) { return e.first == name; });
  if (it != p.end()) {
    // Replacing in place keeps the field's position in the line.
    it->second = std::move(provider);
  } else {
    p.emplace_back(std::move(name), std::move(provider));
  }
}

std::string Join(const Providers& providers) {
  std::string out;
  for (const auto& [name, provider] : providers) {
    std::string value;
    try {
      if (provider) value = provider();
    } catch (const std::exception& e) {
      if (R().reported.insert(name).second)
        engine::Console::Error("status field '" + name + "' failed and is left out: " + e.what());
      continue;
    }
    // Skipping before the name is written avoids a bare "name=". Fields "a" with "1", "b" empty
    // and "c" with "3" give " a=1 c=3", leading space included.
    if (value.empty()) continue;
    out += ' ';
    out += name;
    out += '=';
    out += value;
  }
  return out;
}

}  // namespace

void StatusProviders::Add(std::string name, Provider provider) {
  AddTo(R().providers, std::move(name), std::move(provider));
}

void StatusProviders::AddSummary(std::string name, Provider provider) {
  AddTo(R().summary, std::move(name), std::move(provider));
}

bool StatusProviders::Remove(const std::string& name) {
  auto& p = R().providers;
  auto it = std::find_if(p.begin(), p.end(), [&](const auto& e) { return e.first == name; });
  if (it == p.end()) return false;
  p.erase(it);
  return true;
}

void StatusProviders::Clear() {
  R().providers.clear();
  R().summary.clear();
  R().reported.clear();
}

std::string StatusProviders::Fields() { return Join(R().providers); }

std::string StatusProviders::SummaryFields() { return Join(R().summary); }

}  // namespace app
