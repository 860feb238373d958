#include "game/flow/NativeAnalytics.h"

#include <algorithm>

#include "platform/android/AndroidJavaClass.h"
#include "platform/android/JavaValue.h"
#include "sdk/facade/QXSDK.h"

#include <mutex>

namespace game {

using Tarvik::HyperCasual::FirebaseAnalytics;
using Tarvik::HyperCasual::QXSDK;

namespace {
struct Counters {
  std::mutex mutex;
  std::int64_t sent = 0;
  std::string last;
  std::vector<std::pair<std::string, std::int64_t>> byName;  // first-sent order
};
Counters& counters() {
  static Counters c;
  return c;
}
void Count(std::string_view name, bool sent) {
  if (!sent) return;
  std::lock_guard lock(counters().mutex);
  ++counters().sent;
  counters().last = std::string(name);
  auto& byName = counters().byName;
  auto it = std::find_if(byName.begin(), byName.end(), [&](const auto& e) { return e.first == name; });
  if (it == byName.end())
    byName.emplace_back(std::string(name), 1);
  else
    ++it->second;
}
}  // namespace

void NativeAnalytics::LogEvent(std::string_view name) {
  if (QXSDK::wasDestroyed) return;
  Count(name, FirebaseAnalytics::LogEvent(name));
}

void NativeAnalytics::LogEvent(std::string_view name, const AnalyticsParameters& parameters) {
  if (QXSDK::wasDestroyed) return;
  Count(name, FirebaseAnalytics::LogEvent(name, parameters));
}

std::int64_t NativeAnalytics::SentCount() {
  std::lock_guard lock(counters().mutex);
  return counters().sent;
}

std::string NativeAnalytics::LastEventName() {
  std::lock_guard lock(counters().mutex);
  return counters().last;
}

std::vector<std::pair<std::string, std::int64_t>> NativeAnalytics::SentByName() {
  std::lock_guard lock(counters().mutex);
  return counters().byName;
}

void NativeAnalytics::ResetCounters() {
  std::lock_guard lock(counters().mutex);
  counters().sent = 0;
  counters().byName.clear();
  counters().last.clear();
}

}  // namespace game
