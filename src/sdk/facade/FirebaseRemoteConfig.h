// The remote parameters that override the local configuration: a bridge to the publisher's native
// remote-configuration plug-in. It starts the plug-in, asks it to fetch, copies the fetched pairs into its
// map and announces initialisation and fetch results through class-wide events. The plug-in answers by
// calling the methods below by name on the object "FirebaseRemoteConfig".
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "platform/android/JavaValue.h"
#include "platform/android/MessageReceiver.h"

#include <map>
#include <string>
#include <string_view>

namespace Tarvik::HyperCasual {

class FirebaseRemoteConfig final : public engine::Component, public platform::android::MessageReceiver {
 public:
  static constexpr const char* kObjectName = "FirebaseRemoteConfig";
  static constexpr const char* kPluginClass =
      "com.tarvik.sdk.firebaseremoteconfig.NativeFirebaseRemoteConfig";
  static constexpr int kMinimumFetchIntervalSeconds = 3600;

  static inline bool FirebaseConfigInitialized = false;
  static bool FirebaseConfigReady() { return firebaseConfigReady; }
  static bool FirebaseConfigFetched() { return firebaseConfigFetched; }
  static inline FirebaseRemoteConfig* instance = nullptr;

  static inline engine::Event<> FirebaseRemoteConfigInitializedSuccessfulEvent;
  static inline engine::Event<> FirebaseRemoteConfigInitializedFailEvent;  // never raised
  static inline engine::Event<> FirebaseRemoteConfigFetchedSuccessfulEvent;
  static inline engine::Event<> FirebaseRemoteConfigForceFetchedSuccessfulEvent;
  static inline engine::Event<> FirebaseRemoteConfigFetchedFailEvent;

  FirebaseRemoteConfig();
  void Awake() override;
  void OnDestroy() override;

  static void Initialize();  // minimum fetch interval 3600 s
  static void TestMode();    // minimum fetch interval 0 s
  static void FetchFirebaseRemoteConfig();
  void FetchRemoteConfig();
  // The map's value; empty when absent or when no component exists.
  static std::string GetValueForKey(std::string_view key);

  // Native callbacks.
  void OnInitializeSucceeded();
  void ConfigInitialized(const std::string& msg);
  void OnInitializeFailed();
  void OnFetchFailed();
  void ConfigLoadFailed(const std::string& msg);
  void OnFetchSucceeded();
  void OnForceFetchSucceeded();
  void ConfigJsonReceiver(const std::string& json);

  const std::map<std::string, std::string, std::less<>>& remoteConfigs() const { return remoteConfigs_; }

  static void ResetForTests();  // clears the class-wide flags and handlers

 private:
  static inline bool firebaseConfigReady = false;
  static inline bool firebaseConfigFetched = false;
  static void InitializePlugin(int minimumFetchIntervalSeconds);
  void ReportSuccess(bool forced);
  void ReportFailure();
  // Copies the plug-in's list into the map; false when the list could not be read at all.
  bool GetRemoteConfigData();

  platform::android::AndroidJavaObject remoteConfigJava_;
  std::map<std::string, std::string, std::less<>> remoteConfigs_;
};

// Receives the analytics app-instance id and the installation token from the native analytics plug-in,
// at the object "FirebaseManager".
class FirebaseManager final : public engine::Component, public platform::android::MessageReceiver {
 public:
  static constexpr const char* kObjectName = "FirebaseManager";
  static inline std::string AppInstanceId;
  static inline std::string FirebaseInstallationAuthToken;
  static inline engine::Event<const std::string&> FirebaseAuthTokenReceived;

  FirebaseManager();
  static void RequestFirebaseAuthToken();
  void AppInstanceIdReceived(const std::string& value);
  void FirebaseInstallationAuthTokenReceived(const std::string& value);

  static void ResetForTests();
};

}  // namespace Tarvik::HyperCasual
