// The game's line to analytics: its events go through the SDK's analytics bridge (an event by name, or
// with parameters that travel as a typed key/value bundle), counted for the progress line.
#pragma once

#include "sdk/facade/FirebaseAnalytics.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace game {

using AnalyticsValue = Tarvik::HyperCasual::AnalyticsValue;
// In the order given; the bundle keeps each value's own type.
using AnalyticsParameters = Tarvik::HyperCasual::AnalyticsParameters;

class NativeAnalytics {
 public:
  static constexpr const char* kPluginClass = Tarvik::HyperCasual::FirebaseAnalytics::kPluginClass;
  static constexpr const char* kBundleClass = Tarvik::HyperCasual::FirebaseAnalytics::kBundleClass;

  // Fire and forget: a missing plug-in writes the bridge's error to the console and nothing else happens;
  // after the SDK was destroyed nothing is sent.
  static void LogEvent(std::string_view name);
  static void LogEvent(std::string_view name, const AnalyticsParameters& parameters);

  // Events handed to the plug-in since start (or the last ResetCounters), for status lines and tests.
  static std::int64_t SentCount();
  static std::string LastEventName();
  static void ResetCounters();
};

}  // namespace game
