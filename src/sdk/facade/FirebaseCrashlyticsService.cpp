/*
 * Stands in for a crash reporter by turning each call into a Record with a kind, an optional name
 * and a typed value. All the setters and loggers go through Keep, which prints the record as one
 * console line and then appends it to the list that records() exposes. Setting a key twice
 * therefore leaves two records, in call order.
 */
#include "sdk/facade/FirebaseCrashlyticsService.h"

#include "engine/core/Console.h"

namespace Norvel::Native {

void DesktopCrashlyticsService::Keep(Record record) {
  std::string text = "Crashlytics: " + record.what;
  if (!record.name.empty()) text += " " + record.name;
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // An int32 key "level" of 7 prints "Crashlytics: key level = 7"; a float 1.5 prints as
        // 1.500000.
        if constexpr (std::is_same_v<V, std::string>)
          text += " = " + v;
        else if constexpr (std::is_same_v<V, bool>)
          text += v ? " = true" : " = false";
        else
          text += " = " + std::to_string(v);
      },
      record.value);
  engine::Console::Info(text);
  // The move comes last because the text above is built from the record.
  records_.push_back(std::move(record));
}

void DesktopCrashlyticsService::SetCustomKey(const std::string& key, const std::string& value) {
  Keep({"key", key, value});
}
void DesktopCrashlyticsService::SetCustomKey(const std::string& key, std::int32_t value) {
  Keep({"key", key, value});
}
void DesktopCrashlyticsService::SetCustomKey(const std::string& key, float value) {
  Keep({"key", key, value});
}
void DesktopCrashlyticsService::SetCustomKey(const std::string& key, bool value) {
  Keep({"key", key, value});
}
void DesktopCrashlyticsService::LogMessage(const std::string& message) { Keep({"message", "", message}); }
void DesktopCrashlyticsService::SetUserId(const std::string& identifier) { Keep({"user", "", identifier}); }
void DesktopCrashlyticsService::LogException(const std::exception& exception) {
  Keep({"exception", "", std::string(exception.what())});
}
void DesktopCrashlyticsService::SetCrashlyticsCollectionEnabled(bool enabled) {
  // The switch is only stored and recorded; Keep goes on recording and printing while it is off.
  collectionEnabled_ = enabled;
  Keep({"collection", "", enabled});
}

}  // namespace Norvel::Native
