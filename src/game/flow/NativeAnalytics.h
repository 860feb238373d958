// The game's line to the native analytics plug-in, reached through the Java bridge: an event by name, or
// with parameters that travel as a typed key/value bundle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace game {

using AnalyticsValue = std::variant<std::string, std::int32_t, std::int64_t, float, double, bool>;
// In the order given; the bundle keeps each value's own type.
using AnalyticsParameters = std::vector<std::pair<std::string, AnalyticsValue>>;

class NativeAnalytics {
 public:
  static constexpr const char* kPluginClass = "com.tarvik.sdk.firebase.core.Analytics";
  static constexpr const char* kBundleClass = "android.os.Bundle";

  // Fire and forget: a missing plug-in writes the bridge's error to the console and nothing else happens.
  static void LogEvent(std::string_view name);
  static void LogEvent(std::string_view name, const AnalyticsParameters& parameters);

  // Events handed to the plug-in since start (or the last ResetCounters), for status lines and tests.
  static std::int64_t SentCount();
  static std::string LastEventName();
  // Each event name sent with how often, in the order each was first sent.
  static std::vector<std::pair<std::string, std::int64_t>> SentByName();
  static void ResetCounters();
};

}  // namespace game
