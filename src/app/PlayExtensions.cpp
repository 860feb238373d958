/*
 * Keeps the added play options in one process-wide list, where a replaced option keeps its place.
 */
#include "app/PlayExtensions.h"

#include <algorithm>

namespace app {

namespace {
std::vector<PlayOption>& Registered() {
  // Built on first use, so options can be added even during static initialization.
  static std::vector<PlayOption> options;
  return options;
}
}  // namespace

void PlayExtensions::AddOption(PlayOption option) {
  auto& o = Registered();
  auto it = std::find_if(o.begin(), o.end(), [&](const PlayOption& p) { return p.name == option.name; });
  if (it != o.end()) {
    *it = std::move(option);
  } else {
    o.push_back(std::move(option));
  }
}

void PlayExtensions::Clear() { Registered().clear(); }

const std::vector<PlayOption>& PlayExtensions::Options() { return Registered(); }

}  // namespace app
