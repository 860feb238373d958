// Shared set-up of the SDK facade tests: a headless engine with a data folder of its own (so each test
// writes the property list it needs), the framework core with a scripted consent service and the desktop
// crash reporter, the desktop stand-ins of the native plug-ins, and recording ads components installed
// through the facade's seams.
#pragma once

#include "support/TestRuntime.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "framework/core/Config.h"
#include "framework/core/Core.h"
#include "framework/core/FrameworkCore.h"
#include "framework/core/ServiceTypeRegistry.h"
#include "framework/core/TesselHost.h"
#include "framework/core/ThreadUtility.h"
#include "framework/privacy/IConsentService.h"
#include "platform/standins/AnalyticsStandIn.h"
#include "platform/standins/AttributionSdk.h"
#include "platform/standins/DeviceStandIn.h"
#include "platform/standins/NativeUtilsStandIn.h"
#include "platform/standins/RemoteConfigStandIn.h"
#include "platform/standins/SocialSdk.h"
#include "sdk/facade/AdsInterfaces.h"
#include "sdk/facade/AppsFlyerProvider.h"
#include "sdk/facade/FirebaseCrashlyticsService.h"
#include "sdk/facade/FirebaseRemoteConfig.h"
#include "sdk/facade/QXSDK.h"
#include "sdk/facade/SdkRegistration.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sdk_test {

using Norvel::Privacy::ConsentStatus;
using Norvel::Privacy::ConsentType;
using Norvel::Privacy::ConsentViewResult;
using Tarvik::HyperCasual::QXSDK;
namespace standins = platform::standins;

// A consent service whose statuses the test decides.
class ScriptedConsentService final : public Norvel::CoreService, public Norvel::Privacy::IConsentService {
 public:
  // Doubles as the registration name of this service in SetUp, where it is tied to the consent
  // interface.
  static constexpr const char* kFullName = "Test.ScriptedConsentService";
  static inline std::map<ConsentType, ConsentStatus> stored;  // what an earlier run decided
  // Copied from the static map when the service is constructed, so a test fills stored before the
  // core creates its services; a later change to stored does not reach a live instance. SetUp
  // leaves stored as it is, so entries outlast a test.
  std::map<ConsentType, ConsentStatus> statuses = stored;
  std::vector<ConsentType> asked;
  bool failAsking = false;

  // A type without an entry reads as Unknown, and looking it up adds nothing to the map.
  ConsentStatus GetConsentStatus(ConsentType t) override {
    auto it = statuses.find(t);
    return it == statuses.end() ? ConsentStatus::Unknown : it->second;
  }
  // Writes the status without raising ConsentStatusChanged; Decide is the way to announce a
  // change.
  void SetConsentStatus(ConsentType t, ConsentStatus s) override { statuses[t] = s; }
  engine::Task<ConsentViewResult> AskForConsentAsync(ConsentType mask) override {
    // Recorded ahead of the failure check, so a request that fails still shows up in asked. The
    // co_return makes this a coroutine, so the exception arises inside its body and is handed to
    // the task's promise.
    asked.push_back(mask);
    if (failAsking) throw std::runtime_error("the view could not be shown");
    co_return ConsentViewResult::FromStates({});
  }
  engine::Task<ConsentViewResult> OpenConsentManagementAsync() override {
    co_return ConsentViewResult::FromError("not configured");
  }
  // The player decides: the status changes and the change is announced.
  void Decide(ConsentType t, ConsentStatus s) {
    // Stored before the event is raised, so a handler that calls GetConsentStatus already reads
    // the new value.
    statuses[t] = s;
    ConsentStatusChanged.Invoke(t, s);
  }
};

// Recording ads components.
struct AdsLog {
  // One list for all the fakes, in call order, so a test can check the order between components as
  // well as the calls, as in "AppLovinProvider.Initialize(auto)" followed by
  // "interstitial.Initialize".
  std::vector<std::string> calls;
  // The mechanisms read both flags at the moment they are asked, so a test may flip them while the
  // SDK runs.
  bool interstitialReady = false;
  bool rewardedReady = false;
  // Compares the whole text with its arguments: "interstitial.Show(a)" does not count as
  // "interstitial.Show(b)". Each match adds 1 because the comparison is a bool.
  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
};
// The static inside an inline function gives every test file of the program the same log. SetUp
// empties it by assignment, so a reference taken from here stays valid.
inline AdsLog& Ads() {
  static AdsLog log;
  return log;
}

// One class plays both providers; kind tells their log entries apart.
class FakeProvider final : public engine::Component, public Tarvik::HyperCasual::IAdsProvider {
 public:
  // Filled in by the factory after AddComponent returns, so it is still empty while the component
  // is being constructed.
  std::string kind;
  void SetConsent(bool c) override {
    Ads().calls.push_back(kind + ".SetConsent(" + (c ? "true" : "false") + ")");
  }
  void Initialize(bool a) override {
    Ads().calls.push_back(kind + ".Initialize(" + (a ? "auto" : "manual") + ")");
  }
  void StartCachingInterstitial() override { Ads().calls.push_back(kind + ".StartCachingInterstitial"); }
  bool IsRewardedVideoShowing() const override { return false; }
};

// Which provider a mechanism was handed: the recording provider's kind, "null", or "other".
inline std::string ProviderName(Tarvik::HyperCasual::IAdsProvider* p) {
  // Tested first because a dynamic_cast of null also yields null, which would make a missing
  // provider read as "other".
  if (!p) return "null";
  auto* fake = dynamic_cast<FakeProvider*>(p);
  return fake ? fake->kind : "other";
}

class FakeInterstitial final : public engine::Component, public Tarvik::HyperCasual::IInterstitialMechanism {
 public:
  void Initialize() override { Ads().calls.push_back("interstitial.Initialize"); }
  void SetAdsProvider(Tarvik::HyperCasual::IAdsProvider* p) override {
    Ads().calls.push_back("interstitial.SetAdsProvider(" + ProviderName(p) + ")");
  }
  // The placement is ignored: one flag answers for every placement.
  bool IsInterstitialReady(const std::string&) override { return Ads().interstitialReady; }
  void ShowInterstitial(const std::string& placement) override {
    Ads().calls.push_back("interstitial.Show(" + placement + ")");
  }
};

class FakeRewarded final : public engine::Component, public Tarvik::HyperCasual::IRewardedMechanism {
 public:
  void Initialize() override { Ads().calls.push_back("rewarded.Initialize"); }
  void SetAdsProvider(Tarvik::HyperCasual::IAdsProvider* p) override {
    Ads().calls.push_back("rewarded.SetAdsProvider(" + ProviderName(p) + ")");
  }
  bool IsRewardedReady(const std::string&) override { return Ads().rewardedReady; }
  bool IsRewardedShowed() override { return false; }
  void ShowRewarded(const std::string& placement) override {
    Ads().calls.push_back("rewarded.Show(" + placement + ")");
  }
};

class FakeBanner final : public engine::Component, public Tarvik::HyperCasual::IBannerMechanism {
 public:
  void SetAdsProvider(Tarvik::HyperCasual::IAdsProvider* p) override {
    Ads().calls.push_back("banner.SetAdsProvider(" + ProviderName(p) + ")");
  }
  void ShowBanner() override { Ads().calls.push_back("banner.Show"); }
  // The log keeps who hid the banner, so "banner.Hide(user)" and "banner.Hide(auto)" are counted
  // apart.
  void HideBanner(bool userAction) override {
    Ads().calls.push_back(std::string("banner.Hide(") + (userAction ? "user" : "auto") + ")");
  }
  void FullscreenAdShowed() override { Ads().calls.push_back("banner.FullscreenAdShowed"); }
};

// Each factory adds a recording component to the object it is given and returns a plain pointer to
// that component. The provider names are the keys under which the facade finds its factories.
inline Tarvik::HyperCasual::AdsComponentFactories RecordingFactories() {
  Tarvik::HyperCasual::AdsComponentFactories f;
  f.interstitialMechanism = [](engine::GameObject& o) { return &o.AddComponent<FakeInterstitial>(); };
  f.rewardedMechanism = [](engine::GameObject& o) { return &o.AddComponent<FakeRewarded>(); };
  f.bannerMechanism = [](engine::GameObject& o) { return &o.AddComponent<FakeBanner>(); };
  for (const char* kind : {"AppLovinProvider", "HuaweiAdsService"})
    f.providers[kind] = [k = std::string(kind)](engine::GameObject& o) {
      // The name is captured as a string of the lambda's own, since the factory is called long
      // after the loop has ended.
      auto& p = o.AddComponent<FakeProvider>();
      p.kind = k;
      return &p;
    };
  return f;
}

// One property-list dictionary of texts.
using Plist = std::map<std::string, std::string>;
// Keys and values go in unescaped, so they must not contain XML characters such as an ampersand or
// a less-than sign. Use WriteConfigText for a malformed document or for values that are not texts.
inline std::string PlistText(const Plist& entries) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [k, v] : entries) s += "  <key>" + k + "</key><string>" + v + "</string>\n";
  return s + "</dict>\n</plist>\n";
}
// Returned by value: a test changes its own copy and passes it to WriteConfig before the SDK
// starts.
inline Plist BaseConfig() {
  return {{"appId", "com.sandbash.rally"},
          {"Facebook_appId", "fb-1"},
          {"AppsFlyer_appId", "af-app"},
          {"AppsFlyer_devKey", "af-key"}};
}

class SdkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static state is cleared here as well as in TearDown, so a test also starts clean after one
    // that did not use this fixture. The SDK is reset before the core it runs on.
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    Norvel::Utility::ThreadUtility::ResetForTests();
    // The thread running the test counts as the main thread, and it has to be set again after the
    // reset above.
    Norvel::Utility::ThreadUtility::SetMainThreadId();
    Norvel::RegisterFrameworkCoreTypes();
    Tarvik::HyperCasual::RegisterSdkTypes();
    Norvel::ServiceTypeRegistry::RegisterInterface(
        {.fullName = std::string(Norvel::Privacy::IConsentService::kFullName)});
    Norvel::ServiceTypeRegistry::RegisterService<ScriptedConsentService>(
        {.fullName = ScriptedConsentService::kFullName,
         .interfaces = {std::string(Norvel::Privacy::IConsentService::kFullName)}});
    standins::RemoteConfigStandIn::Reset();
    standins::NativeUtilsStandIn::Configure({});
    standins::DeviceStandIn::Reset();
    standins::AnalyticsStandIn::Register();
    standins::AnalyticsStandIn::ResetConsent();
    platform::SocialSdk::Replace(nullptr);
    platform::AttributionSdk::Replace(nullptr);
    // Installed before any start, so the components the SDK creates through these factories are
    // the recording ones.
    Tarvik::HyperCasual::AdsComponents::Install(RecordingFactories());
    Ads() = {};
    WriteConfig(BaseConfig());
  }

  void TearDown() override {
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    Tarvik::HyperCasual::AdsComponents::Clear();
  }

  void WriteConfig(const Plist& entries) { WriteConfigText(PlistText(entries)); }
  void WriteConfigText(const std::string& text) {
    data.Write("Resources/Android/AndroidConfiguration.plist", text);
  }

  // The framework core with its services, then the SDK.
  void StartCore() {
    ASSERT_TRUE(Norvel::Core::Config().LoadFromText(
        R"({"servicesFacade": {"initializeCoreAutomatically": false}})", "test config"));
    // Three states: empty while no answer has come, then true or false. The loop gives up after 60
    // frames, and value_or turns a missing answer into a failure like a false one.
    std::optional<bool> result;
    Norvel::Core::Initialize([&](bool ok) { result = ok; });
    for (int i = 0; i < 60 && !result; ++i) Frame();
    ASSERT_TRUE(result.value_or(false));
  }
  void Start() {
    StartCore();
    QXSDK::StartQXSDK();
    ASSERT_NE(QXSDK::instance, nullptr);
  }
  // A new run of the program on the same persistent folder: the SDK starts again from stored settings.
  void Restart() {
    engine::Settings::Save();
    QXSDK::ResetForTests();
    engine::Settings::Reload();
    standins::AnalyticsStandIn::ResetConsent();
    QXSDK::StartQXSDK();
  }

  void Frame() {
    Norvel::Kovel::TesselHost::Ensure();
    rt.Frames(1);
  }
  void RunSeconds(double seconds) {
    // The small margin absorbs rounding in summed frame times. Ten steps of 0.1 add up to
    // 0.9999999999999999, which without it would cost one more frame to reach 1.0.
    const double end = engine::Time::realtimeSinceStartup() + seconds;
    while (engine::Time::realtimeSinceStartup() < end - 1e-9) Frame();
  }
  // Runs frames until `done` or `maxSeconds` of engine time; the engine time it took.
  double RunUntil(const std::function<bool()>& done, double maxSeconds = 30) {
    // The condition is tested before the first frame, so one that already holds returns 0. A
    // timeout also returns normally, so callers check the condition afterwards.
    const double start = engine::Time::realtimeSinceStartup();
    while (!done() && engine::Time::realtimeSinceStartup() - start < maxSeconds) Frame();
    return engine::Time::realtimeSinceStartup() - start;
  }

  // Needs a started core, since the service pointer is dereferenced unchecked.
  ScriptedConsentService& Consent() { return *Norvel::Core::GetService<ScriptedConsentService>(); }
  void DecideAnalytics(ConsentStatus s) {
    // Set silently, so the handlers of the one announced change, for Analytics, already find the
    // privacy policy granted.
    Consent().statuses[ConsentType::PrivacyPolicy] = ConsentStatus::Granted;
    Consent().Decide(ConsentType::Analytics, s);
  }
  // Looks at direct children with exactly this name; null before the SDK starts and when there is
  // no such child.
  static engine::GameObject* Child(const char* name) {
    if (!QXSDK::instance) return nullptr;
    for (auto* c : QXSDK::instance->transform().children())
      if (c->gameObject().name() == name) return &c->gameObject();
    return nullptr;
  }
  std::vector<std::string> EventNames() {
    std::vector<std::string> names;
    std::string error;
    if (!std::filesystem::exists(standins::AnalyticsStandIn::EventsFile())) return names;
    for (const auto& e :
         standins::AnalyticsStandIn::ReadEvents(standins::AnalyticsStandIn::EventsFile(), error))
      names.push_back(e.name);
    return names;
  }

  // Declared before rt, which takes its path while being constructed; in the reverse order of
  // destruction the runtime goes first and the folder after it.
  test_support::TempDir data{"sdk-data"};
  // A fixture's SetUpTestSuite may clear it for runtimes like a windowed run's.
  static inline bool headlessRuntime = true;
  // The flag is read while the fixture is constructed, so changing it in SetUp comes too late for
  // that test.
  test_support::TestRuntime rt{test_support::TestRuntimeOptions{.dataDir = data.path(), .headless = headlessRuntime}};
};

// Counts raises of a facade event while it lives.
struct Counter {
  // Held by reference, so the event must outlive the counter.
  engine::Event<>& event;
  int count = 0;
  // Negative until the first raise, because 0 is a possible engine time.
  double lastTime = -1;
  engine::HandlerKey key;
  explicit Counter(engine::Event<>& e) : event(e) {
    // The handler captures this, so a counter has to stay where it was constructed and must not be
    // copied or moved.
    key = event.Add([this] {
      ++count;
      lastTime = engine::Time::realtimeSinceStartup();
    });
  }
  ~Counter() { event.Remove(key); }
};

}  // namespace sdk_test
