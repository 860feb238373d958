/*
 * Passes named events to the SDK bridge and tallies the ones it reports as sent. Both LogEvent
 * overloads stop once the SDK is destroyed; otherwise their result goes through Count into one
 * mutex-guarded record that the readers and the reset share.
 */
#include "game/flow/NativeAnalytics.h"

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
};
Counters& counters() {
  static Counters c;
  return c;
}
void Count(std::string_view name, bool sent) {
  // An event the bridge did not send changes neither the number nor the last name, so the two stay
  // in step.
  if (!sent) return;
  std::lock_guard lock(counters().mutex);
  ++counters().sent;
  counters().last = std::string(name);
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

void NativeAnalytics::ResetCounters() {
  std::lock_guard lock(counters().mutex);
  counters().sent = 0;
  counters().last.clear();
}

}  // namespace game
