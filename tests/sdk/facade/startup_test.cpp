// The start-up: objects and configuration, the consent gate in each state, sessions, every wait before
// the ads provider, the provider's choice, and returns from the background.
#include "SdkTestFixture.h"

#include <algorithm>

namespace sdk_test {
namespace {

using Tarvik::HyperCasual::AppsFlyerProvider;
using Tarvik::HyperCasual::FirebaseRemoteConfig;

class StartUp : public SdkFixture {};

TEST_F(StartUp, CreatesThePersistentObjectItsChildrenAndReadsTheLocalConfiguration) {
  Start();
  auto& object = QXSDK::instance->gameObject();
  EXPECT_EQ(object.name(), "QXSDK");
  EXPECT_TRUE(object.IsPersistent());
  for (const char* name :
       {"InterstitialMechanism", "RewardedMechanism", "FirebaseManager", "SubscriptionReporter",
        "WhitelistMechanism", "DeviceRegionMechanism", "AnalyticsTracker", "BannerMechanism"})
    EXPECT_NE(Child(name), nullptr) << name;
  EXPECT_EQ(Child("AppsFlyerProvider"), nullptr) << "attribution waits for the analytics decision";
  EXPECT_EQ(QXSDK::GetLocalParameter("Facebook_appId"), "fb-1");
  EXPECT_EQ(QXSDK::GetParameter("appId"), "com.sandbash.rally") << "before any fetch the local value";
  EXPECT_EQ(QXSDK::GetLocalParameter("absent"), "");
  EXPECT_EQ(Ads().Count("interstitial.Initialize"), 1);
  EXPECT_EQ(Ads().Count("rewarded.Initialize"), 1);
  // A second start and the accessor keep the one instance.
  QXSDK* first = QXSDK::instance;
  QXSDK::StartQXSDK();
  EXPECT_EQ(QXSDK::Instance(), first);
  EXPECT_EQ(engine::GameObject::FindObjectsOfType<QXSDK>().size(), 1u);
  // The app-instance id comes back later to FirebaseManager.
  RunSeconds(0.5);
  EXPECT_EQ(Tarvik::HyperCasual::FirebaseManager::AppInstanceId, standins::AnalyticsStandIn::AppInstanceId());
  std::string token;
  auto key = Tarvik::HyperCasual::FirebaseManager::FirebaseAuthTokenReceived.Add(
      [&](const std::string& t) { token = t; });
  // The handler is added before the request, because the token comes back through the event during
  // the half second of engine time that follows.
  Tarvik::HyperCasual::FirebaseManager::RequestFirebaseAuthToken();
  RunSeconds(0.5);
  // The event is static and the handler holds a reference to the local token, so it must be
  // removed before the test returns.
  Tarvik::HyperCasual::FirebaseManager::FirebaseAuthTokenReceived.Remove(key);
  EXPECT_EQ(token, standins::AnalyticsStandIn::InstallationToken());
  EXPECT_EQ(Tarvik::HyperCasual::FirebaseManager::FirebaseInstallationAuthToken, token);
}

TEST_F(StartUp, AConfigurationThatIsNotADictionaryLeavesEveryLocalParameterEmpty) {
  const std::pair<const char*, std::string> cases[] = {
      {"not a property list", "appId = com.sandbash.rally"},
      {"an array at the root",
       "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>appId</string></array></plist>"},
      {"empty", ""},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    // Without the reset, StartQXSDK would keep the existing instance and the new configuration
    // text would go untested.
    QXSDK::ResetForTests();
    // Cleared in each pass, so that an error logged for the previous case cannot satisfy the check
    // below.
    rt.console.Clear();
    WriteConfigText(text);
    // The core is started only when it is not already running, so the loop works on the first pass
    // and on later ones.
    if (!Norvel::Core::IsInitialized()) StartCore();
    QXSDK::StartQXSDK();
    ASSERT_NE(QXSDK::instance, nullptr);
    EXPECT_FALSE(QXSDK::instance->configuration.has_value());
    EXPECT_EQ(QXSDK::GetLocalParameter("appId"), "");
    EXPECT_EQ(QXSDK::GetAppId(), "");
    EXPECT_TRUE(rt.console.Contains("Android/AndroidConfiguration")) << "the error names the resource";
    EXPECT_FALSE(rt.console.Contains("has no \"Facebook_appId\"")) << "one error, not one per key";
    RunSeconds(0.5);  // and the program runs on
  }
}

TEST_F(StartUp, MissingRequiredKeysAreNamed) {
  // Only two keys are written, so Facebook_appId and AppsFlyer_devKey are the absent ones; the
  // last check shows that a key that is present is not reported.
  WriteConfig({{"appId", "x"}, {"AppsFlyer_appId", "a"}});
  Start();
  EXPECT_TRUE(rt.console.Contains("has no \"Facebook_appId\""));
  EXPECT_TRUE(rt.console.Contains("has no \"AppsFlyer_devKey\""));
  EXPECT_FALSE(rt.console.Contains("has no \"AppsFlyer_appId\""));
}

TEST_F(StartUp, UnknownConsentStartsOnlyTheSocialSdkThenGrantingStartsEverything) {
  Counter started(QXSDK::InitializationStartEvent);
  Counter socialUp(QXSDK::FbInitComplete);
  Start();
  // Sent before any decision. It must be held, not written, until consent is granted, and it is
  // looked for by name further down.
  QXSDK::SendEvent("early");
  RunSeconds(2);
  EXPECT_EQ(socialUp.count, 1);
  EXPECT_EQ(Child("AppsFlyerProvider"), nullptr);
  EXPECT_EQ(Child("FirebaseRemoteConfig"), nullptr);
  EXPECT_EQ(started.count, 0);
  ASSERT_NE(platform::SocialSdk::StandIn(), nullptr);
  // The entry joins the configured Facebook_appId, "fb-1", with the locale. Comparing the whole
  // vector also proves a single initialisation.
  EXPECT_EQ(platform::SocialSdk::StandIn()->initCalls, std::vector<std::string>{"fb-1 en_US"});
  EXPECT_GE(standins::AnalyticsStandIn::HeldCount(), 1u) << "events wait for the decision";
  EXPECT_TRUE(EventNames().empty());

  DecideAnalytics(ConsentStatus::Granted);
  auto* attribution = Child("AppsFlyerProvider")->GetComponent<AppsFlyerProvider>();
  ASSERT_NE(attribution, nullptr);
  EXPECT_TRUE(attribution->hasGdprConsent);
  EXPECT_NE(Child("FirebaseRemoteConfig"), nullptr);
  EXPECT_TRUE(FirebaseRemoteConfig::FirebaseConfigInitialized);
  auto* crashlytics = Norvel::Core::GetService<Norvel::Native::DesktopCrashlyticsService>();
  ASSERT_NE(crashlytics, nullptr);
  EXPECT_TRUE(crashlytics->collectionEnabled());
  const auto names = EventNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "early"), names.end()) << "held events are written";

  RunSeconds(1);
  EXPECT_EQ(started.count, 1);
  EXPECT_TRUE(QXSDK::InitializationComplete());
  // The log entries carry the arguments as text, so this checks the consent value as well as the
  // number of calls.
  EXPECT_EQ(Ads().Count("AppLovinProvider.SetConsent(true)"), 1);
  EXPECT_EQ(Ads().Count("AppLovinProvider.Initialize(auto)"), 1);
  for (const char* mechanism : {"interstitial", "rewarded", "banner"})
    EXPECT_EQ(Ads().Count(std::string(mechanism) + ".SetAdsProvider(AppLovinProvider)"), 1) << mechanism;
  EXPECT_EQ(platform::AttributionSdk::StandIn()->additionalData.back().at("mediation"), "AL");
  // The social SDK got its consent once it was up.
  EXPECT_EQ(platform::SocialSdk::StandIn()->dataProcessingOptions.size(), 1u);
  // Further consent changes start nothing twice.
  Consent().Decide(ConsentType::Analytics, ConsentStatus::Denied);
  RunSeconds(1);
  // The count stays at 1 after consent goes from granted to denied: the gate runs again, but the
  // start sequence does not.
  EXPECT_EQ(started.count, 1);
  EXPECT_EQ(platform::AttributionSdk::StandIn()->starts.size(), 1u);
}

TEST_F(StartUp, DeniedConsentStillStartsAttributionRemoteConfigurationAndAdsButRecordsNothing) {
  Counter started(QXSDK::InitializationStartEvent);
  Start();
  // One event before the decision and one after it cover both paths: the held event must be
  // discarded and the later one dropped when sent.
  QXSDK::SendEvent("before");
  DecideAnalytics(ConsentStatus::Denied);
  QXSDK::SendEvent("after");
  auto* attribution = Child("AppsFlyerProvider")->GetComponent<AppsFlyerProvider>();
  ASSERT_NE(attribution, nullptr);
  EXPECT_FALSE(attribution->hasGdprConsent);
  // Attribution starts even after a refusal; the refusal reaches it through hasGdprConsent, not by
  // leaving it out.
  EXPECT_EQ(platform::AttributionSdk::StandIn()->starts, std::vector<std::string>{"af-app"});
  EXPECT_TRUE(FirebaseRemoteConfig::FirebaseConfigInitialized);
  EXPECT_FALSE(Norvel::Core::GetService<Norvel::Native::DesktopCrashlyticsService>()->collectionEnabled());
  RunSeconds(1);
  EXPECT_EQ(started.count, 1);
  EXPECT_TRUE(EventNames().empty()) << "the file never holds an event the player refused";
  EXPECT_TRUE(rt.console.Contains("analytics consent refused; dropped"));
}

TEST_F(StartUp, ConsentDecidedInAnEarlierRunTakesEffectWhenTheFrameworkFinishesStarting) {
  // The SDK starts before the framework core has its services; the stored decisions raise no change.
  ScriptedConsentService::stored = {{ConsentType::PrivacyPolicy, ConsentStatus::Granted},
                                    {ConsentType::Analytics, ConsentStatus::Granted},
                                    {ConsentType::AdvertisingIdentifier, ConsentStatus::Granted}};
  // Called before StartCore on purpose. The instance exists, but the gate has no consent service
  // to ask yet, so no attribution object may appear.
  QXSDK::StartQXSDK();
  ASSERT_NE(QXSDK::instance, nullptr);
  EXPECT_EQ(Child("AppsFlyerProvider"), nullptr);
  StartCore();
  // The stored decisions are static. They are cleared once the core has read them, so that a later
  // test does not begin with consent already given.
  ScriptedConsentService::stored.clear();
  EXPECT_NE(Child("AppsFlyerProvider"), nullptr);
  EXPECT_TRUE(Tarvik::HyperCasual::FirebaseRemoteConfig::FirebaseConfigInitialized);
  // Subscribed once: a change runs the gate once (each run tells the social SDK the tracking choice).
  RunSeconds(0.5);
  auto* social = platform::SocialSdk::StandIn();
  ASSERT_TRUE(social->IsInitialized());
  // Emptied so that only the entry made by the next change is compared; a second subscription
  // would leave two entries instead of one.
  social->advertiserTracking.clear();
  Consent().Decide(ConsentType::Profiling, ConsentStatus::Granted);
  EXPECT_EQ(social->advertiserTracking, std::vector<bool>{true});
}

TEST_F(StartUp, WaitingForTheRemoteConfigurationIsSkippedWhereItCanNeverAnswer) {
  auto config = BaseConfig();
  config["initialize_after_remote_config"] = "TRUE";
  config["FORCE_HMS"] = "TRUE";
  WriteConfig(config);
  Counter started(QXSDK::InitializationStartEvent);
  Start();
  DecideAnalytics(ConsentStatus::Granted);
  // The 20 is an upper limit in seconds, so a wait that never ends fails the check below instead
  // of hanging the test.
  RunUntil([&] { return started.count > 0; }, 20);
  EXPECT_EQ(started.count, 1) << "the ads provider starts as after a failed fetch";
  // The opening parenthesis separates provider starts, such as
  // "AppLovinProvider.Initialize(auto)", from the mechanisms' plain "interstitial.Initialize". Any
  // provider counts, whichever one was chosen.
  const auto providerStarts = std::count_if(Ads().calls.begin(), Ads().calls.end(), [](const std::string& c) {
    return c.find(".Initialize(") != std::string::npos;
  });
  EXPECT_EQ(providerStarts, 1) << testing::PrintToString(Ads().calls);
}

TEST_F(StartUp, OnlyTheFirstRunIsAFirstSession) {
  Start();
  EXPECT_TRUE(QXSDK::instance->isFirstSession);
  engine::Settings::Reload();  // what a run that ended now would find on disk
  // The fallback is 1, so a key that was never saved would fail here; only a stored 0 passes.
  EXPECT_EQ(engine::Settings::GetInt("QXSDK_FIRST_SESSION", 1), 0);
  Restart();
  ASSERT_NE(QXSDK::instance, nullptr);
  EXPECT_FALSE(QXSDK::instance->isFirstSession);
}

TEST_F(StartUp, WaitingForTheRemoteConfigurationStartsAdsAfterAFailedFetch) {
  auto config = BaseConfig();
  config["initialize_after_remote_config"] = "TRUE";
  WriteConfig(config);
  // The source file is never written, so the fetch fails, and the delay makes that failure arrive
  // late enough to observe the wait.
  standins::RemoteConfigStandIn::Configure(
      {.source = (data / "missing.json").string(), .answerDelaySeconds = 2});
  Counter started(QXSDK::InitializationStartEvent);
  Counter failed(FirebaseRemoteConfig::FirebaseRemoteConfigFetchedFailEvent);
  // Starts at -1 to tell "the handler never ran" from "it ran while no start had happened", which
  // is the 0 expected below.
  int startedAtFailure = -1;
  // Takes the start count at the moment of failure, which proves the order of the two events and
  // not just that both happened.
  auto key = FirebaseRemoteConfig::FirebaseRemoteConfigFetchedFailEvent.Add(
      [&] { startedAtFailure = started.count; });
  Start();
  DecideAnalytics(ConsentStatus::Granted);
  RunSeconds(3.5);  // initialised at 2 s, the fetch answers at 4 s
  EXPECT_EQ(started.count, 0) << "nothing before the fetch result";
  RunUntil([&] { return started.count > 0; });
  FirebaseRemoteConfig::FirebaseRemoteConfigFetchedFailEvent.Remove(key);
  EXPECT_EQ(failed.count, 1);
  EXPECT_EQ(startedAtFailure, 0);
  EXPECT_EQ(started.count, 1);
  EXPECT_NEAR(started.lastTime, failed.lastTime, 0.02) << "at the end of the frame of the failure";
}

TEST_F(StartUp, TheDeeplinkWaitOfTheFirstSessionAndTheConversionWaitOfEverySession) {
  struct Case {
    const char* what;
    Plist extra;
    double conversionDelay;  // seconds after attribution starts; negative: never
    bool laterSession;
    double expected;  // seconds from the decision to the provider's start
  };
  // In a first session the provider starts at the later of the deeplink wait and the conversion
  // data: a wait of 2 with data at 0.5 gives 2, a wait of 1 with data at 4 gives 4. Without data
  // the attribution time-out of 10 decides. A later session ignores the deeplink wait, so data at
  // 3 gives 3.
  const Case cases[] = {
      {"default 6 s", {}, 0.5, false, 6},
      {"configured time", {{"deeplink_wait_time", "2"}}, 0.5, false, 2},
      {"the other spelling", {{"deepling_wait_time", "3.5"}}, 0.5, false, 3.5},
      {"a wait time that is no number", {{"deeplink_wait_time", "soon"}}, 0.5, false, 6},
      {"conversion data later than the wait", {{"deeplink_wait_time", "1"}}, 4, false, 4},
      {"no conversion data: the attribution time-out", {{"deeplink_wait_time", "1"}}, -1, false, 10},
      {"later session: only the conversion data", {}, 3, true, 3},
      {"later session without conversion data", {}, -1, true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    auto config = BaseConfig();
    config["wait_for_deeplink"] = "TRUE";
    // The extra keys are applied last, so a case can add to or override the base configuration.
    for (const auto& [k, v] : c.extra) config[k] = v;
    WriteConfig(config);
    // Written before Start, which reads it to set isFirstSession; 0 imitates a device where an
    // earlier run has already taken place.
    engine::Settings::SetInt("QXSDK_FIRST_SESSION", c.laterSession ? 0 : 1);
    platform::AttributionSdk::Replace(nullptr);
    platform::AttributionSdk::StandIn()->conversionDelaySeconds = c.conversionDelay;
    Counter started(QXSDK::InitializationStartEvent);
    Start();
    EXPECT_EQ(QXSDK::instance->isFirstSession, !c.laterSession);
    DecideAnalytics(ConsentStatus::Granted);
    // The limit of 15 lies above the longest expected wait of 10, so a late start shows up as a
    // wrong time and not as a missing one.
    const double took = RunUntil([&] { return started.count > 0; }, 15);
    EXPECT_EQ(started.count, 1);
    EXPECT_NEAR(took, c.expected, 0.05);
  }
}

TEST_F(StartUp, ThePositiveDelayBeforeTheRemoteConfigurationOnly) {
  // Zero, a negative number, text and an empty value all mean no delay; only "1.5" postpones the
  // remote configuration.
  const std::pair<const char*, bool> cases[] = {
      {"0", false}, {"-2", false}, {"later", false}, {"", false}, {"1.5", true}};
  for (const auto& [value, delayed] : cases) {
    SCOPED_TRACE(value);
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    auto config = BaseConfig();
    config["delay_for_remote_config"] = value;
    WriteConfig(config);
    Start();
    DecideAnalytics(ConsentStatus::Granted);
    // No time has run since the decision, so without a delay the object must already exist at this
    // point.
    EXPECT_EQ(Child("FirebaseRemoteConfig") == nullptr, delayed);
    if (delayed) {
      // 1.4 s is still short of the 1.5 s delay; the further 0.15 s brings the total to 1.55 s,
      // just past it.
      RunSeconds(1.4);
      EXPECT_EQ(Child("FirebaseRemoteConfig"), nullptr);
      RunSeconds(0.15);
      EXPECT_NE(Child("FirebaseRemoteConfig"), nullptr);
    }
  }
}

TEST_F(StartUp, AHuaweiBuildCreatesTheHuaweiProvider) {
  // Configure sets all four values together, so the current paths are kept and passed back
  // unchanged; only the identifier differs.
  const auto data = engine::Application::dataPath();
  const auto persistent = engine::Application::persistentDataPath();
  const auto cache = engine::Application::temporaryCachePath();
  engine::Application::Configure(data, persistent, cache, "com.sandbash.rally.huawei");
  Start();
  DecideAnalytics(ConsentStatus::Granted);
  RunSeconds(1);
  EXPECT_EQ(Ads().Count("HuaweiAdsService.Initialize(auto)"), 1);
  EXPECT_EQ(Ads().Count("AppLovinProvider.Initialize(auto)"), 0);
  EXPECT_NE(Child("HuaweiAdsService"), nullptr);
  EXPECT_EQ(Child("AppLovinProvider"), nullptr);
  // The identifier is process-wide and would turn later tests into Huawei builds. The checks above
  // are EXPECTs, which do not leave the test; a failing ASSERT there would skip this restore.
  engine::Application::Configure(data, persistent, cache, "com.sandbash.rally");
}

TEST_F(StartUp, ManualInterstitialCachingIsHandedToTheProvider) {
  auto config = BaseConfig();
  config["manual_interstitial_caching"] = "TRUE";
  WriteConfig(config);
  Start();
  DecideAnalytics(ConsentStatus::Granted);
  RunSeconds(1);
  EXPECT_EQ(Ads().Count("AppLovinProvider.Initialize(manual)"), 1);
}

TEST_F(StartUp, EveryReturnFromTheBackgroundIsAnnouncedAndFetchesAgain) {
  standins::RemoteConfigStandIn::Configure({.source = data.Write("remote.json", R"({"k": "v"})").string()});
  Counter back(QXSDK::BackFromBackgroundEvent);
  Counter fetched(FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent);
  Start();
  // A resume with no pause before it is not a return from the background, so the counter stays at
  // 0.
  QXSDK::NotifyApplicationPause(false);  // the first resume after start
  EXPECT_EQ(back.count, 0);
  DecideAnalytics(ConsentStatus::Granted);
  RunUntil([&] { return fetched.count == 1; });
  ASSERT_EQ(fetched.count, 1);
  // Pause and resume are each sent twice to show that repeats are ignored: in the second pass the
  // count is still 1 after both pauses and 2 after both resumes.
  for (int i = 1; i <= 2; ++i) {
    QXSDK::NotifyApplicationPause(true);
    QXSDK::NotifyApplicationPause(true);
    EXPECT_EQ(back.count, i - 1);
    QXSDK::NotifyApplicationPause(false);
    QXSDK::NotifyApplicationPause(false);
    EXPECT_EQ(back.count, i);
    RunSeconds(1);
    EXPECT_EQ(fetched.count, 1 + i);
  }
  // Three fetches succeeded, the first and one per return, yet the source was read once.
  EXPECT_EQ(standins::RemoteConfigStandIn::SourceReads(), 1) << "within the minimum fetch interval";
}

TEST_F(StartUp, TheHeadlessBackgroundScriptPausesAndResumesOnTheEngineClock) {
  using Tarvik::HyperCasual::BackgroundPeriod;
  std::vector<BackgroundPeriod> periods;
  std::string error;
  // Each period is start:duration in seconds. The input lists 2 before 1, and the parser returns
  // them ordered by start.
  ASSERT_TRUE(Tarvik::HyperCasual::ParseBackgroundPeriods("2:0.5,1:0.25", periods, error)) << error;
  ASSERT_EQ(periods.size(), 2u);
  EXPECT_EQ(periods[0].at, 1);
  // Covers an empty script, a missing duration, a start that is no number, a negative duration, a
  // trailing comma and a malformed last period.
  for (const char* bad : {"", "2", "a:1", "2:-1", "1:1,", "1:1,x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Tarvik::HyperCasual::ParseBackgroundPeriods(bad, periods, error));
    EXPECT_NE(error.find("--background-at"), std::string::npos);
  }
  StartCore();
  // The script must be in place before StartSdk. Clearing it right afterwards keeps it from later
  // starts and does not stop the run already under way.
  Tarvik::HyperCasual::SetBackgroundScript({{1, 0.5}, {2, 0.25}});
  Counter back(QXSDK::BackFromBackgroundEvent);
  Tarvik::HyperCasual::StartSdk();
  Tarvik::HyperCasual::SetBackgroundScript({});
  // The first pause lasts from 1 to 1.5 s, so 1.45 s falls inside it and 1.55 s after it. The last
  // step reaches 2.55 s, past the second pause, which ends at 2.25 s.
  RunSeconds(1.45);
  EXPECT_TRUE(QXSDK::instance->isPaused);
  RunSeconds(0.1);
  EXPECT_EQ(back.count, 1);
  RunSeconds(1);
  EXPECT_EQ(back.count, 2);
  EXPECT_FALSE(QXSDK::instance->isPaused);
}

}  // namespace
}  // namespace sdk_test
