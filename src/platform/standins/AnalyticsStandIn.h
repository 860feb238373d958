// Desktop stand-in of the native analytics plug-in ("com.tarvik.sdk.firebase.core.Analytics") and of the
// Java key/value bundle its events carry. Every event becomes one JSON line in
// <persistent>/Analytics/events.jsonl (name, typed parameters, engine time) and one console line, so a
// run's events can be read back afterwards.
#pragma once

#include "platform/android/JavaInstance.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform::standins {

// android.os.Bundle: typed values by key, in insertion order (a key put again keeps its place).
class BundleStandIn : public android::JavaInstance {
 public:
  static constexpr const char* kClassName = "android.os.Bundle";
  BundleStandIn();
  // [{"key": "level_id", "type": "int", "value": 0}, ...]
  nlohmann::json ToJson() const;
  std::size_t size() const;

 private:
  void Put(const std::string& key, android::JavaValue value);
  mutable std::mutex entriesMutex_;
  std::vector<std::pair<std::string, android::JavaValue>> entries_;
};

class AnalyticsStandIn {
 public:
  static constexpr const char* kClassName = "com.tarvik.sdk.firebase.core.Analytics";

  // Registers the plug-in class and the bundle class with the Java bridge (replacing earlier stand-ins).
  static void Register();
  static void Unregister();

  // Where events go: Application::persistentDataPath() / "Analytics" / "events.jsonl".
  static std::filesystem::path EventsFile();

  struct Event {
    std::string name;
    nlohmann::json parameters = nlohmann::json::array();  // as BundleStandIn::ToJson
    double time = 0;                                      // engine clock, seconds since start
  };
  // Reads an events file back; lines that do not parse are skipped and named in `error`.
  static std::vector<Event> ReadEvents(const std::filesystem::path& file, std::string& error);
};

}  // namespace platform::standins
