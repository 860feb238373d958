/*
 * Keeps a map of remote texts filled by a Java plug-in and tells listeners how each fetch ended.
 * Initialize gets the plug-in object and starts it; the answers come back as named messages, and a
 * good fetch copies the plug-in's list into the map before the success event goes out. Flags and
 * events are class-wide while the map belongs to the component, so GetValueForKey has values only
 * while a component exists. FirebaseManager receives the analytics identifiers in the same manner.
 */
#include "sdk/facade/FirebaseRemoteConfig.h"

#include "engine/core/Console.h"
#include "engine/core/Json.h"
#include "platform/android/AndroidJavaClass.h"
#include "platform/standins/RemoteConfigStandIn.h"
#include "sdk/facade/AndroidUtils.h"
#include "sdk/facade/FirebaseAnalytics.h"

#include <nlohmann/json.hpp>

namespace Tarvik::HyperCasual {

namespace jni = platform::android;

// The texts are the names the native side calls, so they must stay as they are even when a C++
// method is renamed.
FirebaseRemoteConfig::FirebaseRemoteConfig() {
  RegisterMessage("OnInitializeSucceeded", &FirebaseRemoteConfig::OnInitializeSucceeded);
  RegisterMessage("ConfigInitialized", &FirebaseRemoteConfig::ConfigInitialized);
  RegisterMessage("OnInitializeFailed", &FirebaseRemoteConfig::OnInitializeFailed);
  RegisterMessage("OnFetchFailed", &FirebaseRemoteConfig::OnFetchFailed);
  RegisterMessage("ConfigLoadFailed", &FirebaseRemoteConfig::ConfigLoadFailed);
  RegisterMessage("OnFetchSucceeded", &FirebaseRemoteConfig::OnFetchSucceeded);
  RegisterMessage("OnForceFetchSucceeded", &FirebaseRemoteConfig::OnForceFetchSucceeded);
  RegisterMessage("ConfigJsonReceiver", &FirebaseRemoteConfig::ConfigJsonReceiver);
}

void FirebaseRemoteConfig::Awake() { instance = this; }

void FirebaseRemoteConfig::OnDestroy() {
  remoteConfigJava_ = {};
  // The test keeps a component that is going away from clearing the pointer of a newer one.
  if (instance == this) instance = nullptr;
}

void FirebaseRemoteConfig::InitializePlugin(int minimumFetchIntervalSeconds) {
  if (AndroidUtils::IsHmsOnly()) return;
  auto plugin = jni::AndroidJavaClass(kPluginClass).CallStatic<jni::AndroidJavaObject>("getInstance");
  // Kept for later fetches. Without a component the plug-in is started all the same, and
  // FetchRemoteConfig gets the object itself when it finds none stored.
  if (instance) instance->remoteConfigJava_ = plugin;
  if (plugin) plugin.TryCall("initialize", minimumFetchIntervalSeconds);
}

void FirebaseRemoteConfig::Initialize() {
  FirebaseConfigInitialized = true;
  InitializePlugin(kMinimumFetchIntervalSeconds);
}

void FirebaseRemoteConfig::TestMode() { InitializePlugin(0); }

void FirebaseRemoteConfig::FetchFirebaseRemoteConfig() {
  if (instance) instance->FetchRemoteConfig();
}

void FirebaseRemoteConfig::FetchRemoteConfig() {
  if (AndroidUtils::IsHmsOnly()) return;
  if (!remoteConfigJava_)
    remoteConfigJava_ = jni::AndroidJavaClass(kPluginClass).CallStatic<jni::AndroidJavaObject>("getInstance");
  if (remoteConfigJava_) remoteConfigJava_.TryCall("fetch");
}

std::string FirebaseRemoteConfig::GetValueForKey(std::string_view key) {
  if (!instance) return {};
  auto it = instance->remoteConfigs_.find(key);
  return it == instance->remoteConfigs_.end() ? std::string() : it->second;
}

void FirebaseRemoteConfig::OnInitializeSucceeded() {
  FirebaseRemoteConfigInitializedSuccessfulEvent.Invoke();
}
// Two message names lead to the same event, so a plug-in that sends both raises it twice; a
// handler that must run once has to unsubscribe itself.
void FirebaseRemoteConfig::ConfigInitialized(const std::string&) { OnInitializeSucceeded(); }
void FirebaseRemoteConfig::OnInitializeFailed() { ReportFailure(); }
void FirebaseRemoteConfig::OnFetchFailed() { ReportFailure(); }
void FirebaseRemoteConfig::ConfigLoadFailed(const std::string&) { ReportFailure(); }

// The copy comes before the event, so handlers already find the new values through GetValueForKey.
// A list that cannot be read turns the plug-in's success message into a failure event.
void FirebaseRemoteConfig::OnFetchSucceeded() {
  if (GetRemoteConfigData())
    ReportSuccess(false);
  else
    ReportFailure();
}

void FirebaseRemoteConfig::OnForceFetchSucceeded() {
  if (GetRemoteConfigData())
    ReportSuccess(true);
  else
    ReportFailure();
}

void FirebaseRemoteConfig::ConfigJsonReceiver(const std::string& json) {
  if (!json.empty()) {
    nlohmann::json root;
    std::string error;
    const bool parsed = engine::json::Parse(json, root, error, "the remote configuration",
                                            {platform::standins::RemoteConfigStandIn::kMaxSourceBytes,
                                             platform::standins::RemoteConfigStandIn::kMaxSourceDepth});
    if (!parsed || !root.is_object()) {
      // The map stays as it was, and listeners hear of a failure: nothing new arrived.
      engine::Console::Warning("FirebaseRemoteConfig: ConfigJsonReceiver got a text that is not a JSON object" +
                               (parsed ? std::string() : " (" + error + ")"));
      ReportFailure();
      return;
    }
    {
      // Cleared only after the text has parsed as an object. The new set replaces the old one
      // whole, so keys it lacks are gone.
      remoteConfigs_.clear();
      // Strings are stored without their quotes, other values as their JSON text: 5 becomes "5"
      // and true becomes "true".
      for (const auto& [key, value] : root.items())
        remoteConfigs_[key] = value.is_string() ? value.get<std::string>() : value.dump();
    }
  }
  // An empty text also ends here: it counts as a success and leaves the map as it was.
  ReportSuccess(false);
}

bool FirebaseRemoteConfig::GetRemoteConfigData() {
  if (!remoteConfigJava_) return false;
  auto list = remoteConfigJava_.Call<jni::AndroidJavaObject>("getRemoteConfigs");
  if (!list) return false;
  const auto size = list.TryCall("size").As<std::int32_t>();
  // Tests for a missing answer, not for zero: a list of size 0 goes on, empties the map and counts
  // as a successful fetch.
  if (!size) return false;
  remoteConfigs_.clear();
  for (std::int32_t i = 0; i < *size; ++i) {
    // An entry that cannot be read ends the copy: the pairs read so far stay, and the fetch counts as
    // failed rather than as a success with values missing.
    auto entry = list.TryCall("get", i).As<jni::AndroidJavaObject>();
    if (!entry || entry->IsNull()) return false;
    const auto key = entry->GetField("key").As<std::string>();
    const auto value = entry->GetField("value").As<std::string>();
    if (!key || !value) {
      engine::Console::Error("FirebaseRemoteConfig: remote entry " + std::to_string(i) +
                             " has no text key and value");
      return false;
    }
    remoteConfigs_[*key] = *value;
  }
  return true;
}

void FirebaseRemoteConfig::ReportSuccess(bool forced) {
  engine::Console::Info("FirebaseRemoteConfig: fetched " + std::to_string(remoteConfigs_.size()) + " values");
  // Ready says that a fetch has succeeded at least once; fetched says only that an attempt has
  // ended.
  firebaseConfigReady = true;
  firebaseConfigFetched = true;
  if (forced)
    FirebaseRemoteConfigForceFetchedSuccessfulEvent.Invoke();
  else
    FirebaseRemoteConfigFetchedSuccessfulEvent.Invoke();
}

void FirebaseRemoteConfig::ReportFailure() {
  engine::Console::Info("FirebaseRemoteConfig: the fetch failed; the values stay as they were");
  // Set on failure too, so that QXSDK does not hold back the ads for a result that has already
  // come.
  firebaseConfigFetched = true;
  FirebaseRemoteConfigFetchedFailEvent.Invoke();
}

// The flags and events are static and outlive the component; left alone, they would carry a
// finished run's state and handlers into the next.
void FirebaseRemoteConfig::ResetForTests() {
  FirebaseConfigInitialized = false;
  firebaseConfigReady = false;
  firebaseConfigFetched = false;
  instance = nullptr;
  FirebaseRemoteConfigInitializedSuccessfulEvent.Clear();
  FirebaseRemoteConfigInitializedFailEvent.Clear();
  FirebaseRemoteConfigFetchedSuccessfulEvent.Clear();
  FirebaseRemoteConfigForceFetchedSuccessfulEvent.Clear();
  FirebaseRemoteConfigFetchedFailEvent.Clear();
}

FirebaseManager::FirebaseManager() {
  RegisterMessage("AppInstanceIdReceived", &FirebaseManager::AppInstanceIdReceived);
  RegisterMessage("FirebaseInstallationAuthTokenReceived",
                  &FirebaseManager::FirebaseInstallationAuthTokenReceived);
}

void FirebaseManager::RequestFirebaseAuthToken() { FirebaseAnalytics::RequestInstallationToken(); }

void FirebaseManager::AppInstanceIdReceived(const std::string& value) { AppInstanceId = value; }

void FirebaseManager::FirebaseInstallationAuthTokenReceived(const std::string& value) {
  // Stored before the event, so a handler that reads the static member sees the same token it is
  // handed.
  FirebaseInstallationAuthToken = value;
  FirebaseAuthTokenReceived.Invoke(value);
}

void FirebaseManager::ResetForTests() {
  AppInstanceId.clear();
  FirebaseInstallationAuthToken.clear();
  FirebaseAuthTokenReceived.Clear();
}

}  // namespace Tarvik::HyperCasual
