// The line to the publisher's native analytics plug-in ("com.tarvik.sdk.firebase.core.Analytics"):
// events by name or with typed parameters (carried as a key/value bundle), events logged once per
// installation, user properties, the consent switch and the identifier requests. Everything but the two
// requests does nothing on a device without the Google services (AndroidUtils::IsHmsOnly).
#pragma once

#include "engine/core/Event.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Tarvik::HyperCasual {

using AnalyticsValue = std::variant<std::string, std::int32_t, std::int64_t, float, double, bool>;
// In the order given; the bundle keeps each value's own type.
using AnalyticsParameters = std::vector<std::pair<std::string, AnalyticsValue>>;

class FirebaseAnalytics {
 public:
  static constexpr const char* kPluginClass = "com.tarvik.sdk.firebase.core.Analytics";
  static constexpr const char* kBundleClass = "android.os.Bundle";

  // True when the plug-in took the event. A missing plug-in writes the bridge's error to the console.
  static bool LogEvent(std::string_view name);
  static bool LogEvent(std::string_view name, const AnalyticsParameters& parameters);
  // Logs `name` unless the persisted flag "event_" + name + "_tracked" is set; sets and saves the flag
  // once the plug-in has taken the event.
  static void LogEventOnce(std::string_view name);
  static void SetUserProperty(std::string_view name, std::string_view value);
  static void SetConsent(bool granted);
  // Answers arrive at the object "FirebaseManager" (FirebaseManager.h).
  static void RequestAppInstanceId();
  static void RequestInstallationToken();

  static std::string OnceFlagKey(std::string_view name);  // "event_" + name + "_tracked"

  // Watchers (the SDK inspector): every event and user property as it is handed to the plug-in.
  static inline engine::Event<std::string_view, const AnalyticsParameters&> EventLogged;
  static inline engine::Event<std::string_view, std::string_view> UserPropertySet;
};

}  // namespace Tarvik::HyperCasual
