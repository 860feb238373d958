// Desktop stand-in of the native analytics plug-in ("com.tarvik.sdk.firebase.core.Analytics") and of the
// Java key/value bundle its events carry. Every event becomes one JSON line in
// <persistent>/Analytics/events.jsonl (name, typed parameters, engine time, wall-clock time in UTC and the
// run's id) and one console line, so a run's events can be read back afterwards. Events wait in memory
// until the analytics consent is given (setConsent): granted writes them, refused drops them. The plug-in
// also keeps user properties and answers the app-instance id and installation-token requests later, by
// name, to the object "FirebaseManager".
#pragma once

#include "platform/android/JavaInstance.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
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

  static constexpr std::string_view kReceiverObject = "FirebaseManager";
  static constexpr const char* kAppInstanceIdMethod = "AppInstanceIdReceived";
  static constexpr const char* kInstallationTokenMethod = "FirebaseInstallationAuthTokenReceived";
  static constexpr double kAnswerDelaySeconds = 0.1;  // engine real time

  // Registers the plug-in class and the bundle class with the Java bridge (replacing earlier stand-ins).
  // The consent and what is held stay as they are.
  static void Register();
  static void Unregister();

  enum class Consent { Unknown, Granted, Refused };
  // What the plug-in's setConsent does: granted writes the held events, refused drops them (one console
  // line gives the count); either way later events follow the decision.
  static void SetConsent(bool granted);
  static Consent CurrentConsent();
  static std::size_t HeldCount();
  static int DroppedCount();  // held or later events not written because consent was refused
  static std::map<std::string, std::string> UserProperties();
  static void ResetConsent();  // undecided again, nothing held, no properties (a new run, tests)

  static const std::string& RunId();  // random, one per process
  static const std::string& AppInstanceId();
  static const std::string& InstallationToken();

  // Where events go: Application::persistentDataPath() / "Analytics" / "events.jsonl".
  static std::filesystem::path EventsFile();

  struct Event {
    std::string name;
    nlohmann::json parameters = nlohmann::json::array();  // as BundleStandIn::ToJson
    double time = 0;                                      // engine clock, seconds since start
    std::string wallTime;                                 // "2026-12-25T12:00:00.123Z"
    std::string runId;
  };
  // Reads an events file back; lines that do not parse are skipped and named in `error`.
  static std::vector<Event> ReadEvents(const std::filesystem::path& file, std::string& error);
};

}  // namespace platform::standins
