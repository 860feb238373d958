/*
 * Forwards analytics calls to static methods of a Java plug-in class, which is looked up anew for
 * each call, so the only lasting state here is the once-flags in the settings. Events and user
 * properties are announced to watchers just before the plug-in call, so a watcher also sees those
 * the plug-in then does not take. Parameters travel in an Android Bundle, filled by one typed put
 * call per pair.
 */
#include "sdk/facade/FirebaseAnalytics.h"

#include "engine/core/Settings.h"
#include "platform/android/AndroidJavaClass.h"
#include "sdk/facade/AndroidUtils.h"

namespace Tarvik::HyperCasual {

namespace jni = platform::android;

namespace {
// The Bundle method follows from the alternative the variant holds: an int32 of 5 goes through
// putInt, an int64 of 5 through putLong. The results of the calls are dropped, so a value that
// fails to go in does not stop the event.
void Put(const jni::AndroidJavaObject& bundle, const std::string& key, const AnalyticsValue& value) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // Chosen at compile time for each alternative. The last branch takes what is left, which
        // is bool; a type added to AnalyticsValue would land there unless it gets a branch of its
        // own.
        if constexpr (std::is_same_v<V, std::string>)
          bundle.TryCall("putString", key, v);
        else if constexpr (std::is_same_v<V, std::int32_t>)
          bundle.TryCall("putInt", key, v);
        else if constexpr (std::is_same_v<V, std::int64_t>)
          bundle.TryCall("putLong", key, v);
        else if constexpr (std::is_same_v<V, float>)
          bundle.TryCall("putFloat", key, v);
        else if constexpr (std::is_same_v<V, double>)
          bundle.TryCall("putDouble", key, v);
        else
          bundle.TryCall("putBoolean", key, v);
      },
      value);
}
jni::AndroidJavaClass Plugin() { return jni::AndroidJavaClass(FirebaseAnalytics::kPluginClass); }
}  // namespace

bool FirebaseAnalytics::LogEvent(std::string_view name) {
  if (AndroidUtils::IsHmsOnly()) return false;
  EventLogged.Invoke(name, {});
  return Plugin().TryCallStatic("logEvent", std::string(name)).ok();
}

bool FirebaseAnalytics::LogEvent(std::string_view name, const AnalyticsParameters& parameters) {
  if (AndroidUtils::IsHmsOnly()) return false;
  // Built before the announcement, so an event whose bundle cannot be created is neither announced
  // nor logged.
  jni::AndroidJavaObject bundle(kBundleClass);
  if (bundle.IsNull()) return false;  // the bridge has reported why
  for (const auto& [key, value] : parameters) Put(bundle, key, value);
  EventLogged.Invoke(name, parameters);
  return Plugin().TryCallStatic("logEvent", std::string(name), bundle).ok();
}

std::string FirebaseAnalytics::OnceFlagKey(std::string_view name) {
  return "event_" + std::string(name) + "_tracked";
}

void FirebaseAnalytics::LogEventOnce(std::string_view name) {
  const std::string key = OnceFlagKey(name);
  // Any value but 0 counts as logged, and a key that was never written reads as 0.
  if (engine::Settings::GetInt(key, 0) != 0) return;
  // Only an event the plug-in took counts as logged: without it (no Google services) a later run tries
  // again. The flag goes to disk at once, so a crash before the next save does not log it twice.
  if (!LogEvent(name)) return;
  engine::Settings::SetInt(key, 1);
  engine::Settings::Save();
}

void FirebaseAnalytics::SetUserProperty(std::string_view name, std::string_view value) {
  if (AndroidUtils::IsHmsOnly()) return;
  UserPropertySet.Invoke(name, value);
  Plugin().TryCallStatic("setUserProperty", std::string(name), std::string(value));
}

void FirebaseAnalytics::SetConsent(bool granted) {
  if (AndroidUtils::IsHmsOnly()) return;
  Plugin().TryCallStatic("setConsent", granted);
}

void FirebaseAnalytics::RequestAppInstanceId() { Plugin().TryCallStatic("getAppInstanceId"); }

void FirebaseAnalytics::RequestInstallationToken() {
  Plugin().TryCallStatic("getFirebaseInstallationAuthToken");
}

}  // namespace Tarvik::HyperCasual
