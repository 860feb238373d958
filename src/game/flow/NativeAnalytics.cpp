#include "game/flow/NativeAnalytics.h"

#include <algorithm>

#include "platform/android/AndroidJavaClass.h"
#include "platform/android/JavaValue.h"

#include <mutex>

namespace game {

namespace jni = platform::android;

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
void Count(std::string_view name, const jni::JavaResult& result) {
  if (!result.ok()) return;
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

void Put(const jni::AndroidJavaObject& bundle, const std::string& key, const AnalyticsValue& value) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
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
}  // namespace

void NativeAnalytics::LogEvent(std::string_view name) {
  jni::AndroidJavaClass plugin(kPluginClass);
  Count(name, plugin.TryCallStatic("logEvent", std::string(name)));
}

void NativeAnalytics::LogEvent(std::string_view name, const AnalyticsParameters& parameters) {
  jni::AndroidJavaObject bundle(kBundleClass);
  if (bundle.IsNull()) return;  // the bridge has reported why
  for (const auto& [key, value] : parameters) Put(bundle, key, value);
  jni::AndroidJavaClass plugin(kPluginClass);
  Count(name, plugin.TryCallStatic("logEvent", std::string(name), bundle));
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
