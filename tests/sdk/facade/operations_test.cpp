// The facade's public operations: switching ads off, the show operations and their guards, the review
// prompt, consent, crash reports, device facts, and everything after the SDK was destroyed.
#include "SdkTestFixture.h"

#include "sdk/facade/AndroidUtils.h"
#include "sdk/facade/DeviceMechanisms.h"
#include "sdk/facade/HCCoreModules.h"

#include <cstdlib>

namespace sdk_test {
namespace {

using Tarvik::HyperCasual::AndroidUtils;
using Tarvik::HyperCasual::DeviceRegionMechanism;
using Tarvik::HyperCasual::WhitelistMechanism;

class Operations : public SdkFixture {
 protected:
  // Readiness flags are set by the tests before this call. The calls made while the SDK came up
  // are dropped at the end, so later comparisons list just what the test itself caused.
  void StartWithAds() {
    Start();
    DecideAnalytics(ConsentStatus::Granted);
    RunSeconds(1);
    ASSERT_TRUE(QXSDK::InitializationComplete());
    Ads().calls.clear();
  }
  // The order counts, because the tests compare complete call lists. It goes through the static
  // facade, so it can also run with no ads components or after the SDK was destroyed.
  void ShowEverything() {
    QXSDK::ShowInterstitial("level_end");
    QXSDK::ShowRewarded("double_coins");
    QXSDK::ShowBanner();
    QXSDK::HideBanner();
    QXSDK::StartCachingInterstitial();
  }
};

TEST_F(Operations, DisableAdsForTheRunOrForGood) {
  Ads().interstitialReady = Ads().rewardedReady = true;
  StartWithAds();
  ShowEverything();
  // Five operations make seven calls: each of the two fullscreen ads is ready, so the banner is
  // told before it is shown.
  EXPECT_EQ(Ads().calls, (std::vector<std::string>{
                             "banner.FullscreenAdShowed", "interstitial.Show(level_end)",
                             "banner.FullscreenAdShowed", "rewarded.Show(double_coins)", "banner.Show",
                             "banner.Hide(user)", "AppLovinProvider.StartCachingInterstitial"}));
  // For this run only: rewarded ads stay.
  QXSDK::DisableAds(false);
  // Cleared after the switch, so the list holds the second round alone. Of the seven calls just
  // the rewarded pair is left.
  Ads().calls.clear();
  ShowEverything();
  EXPECT_EQ(Ads().calls,
            (std::vector<std::string>{"banner.FullscreenAdShowed", "rewarded.Show(double_coins)"}));
  Restart();
  EXPECT_FALSE(QXSDK::instance->noAds) << "a run-only switch is gone after a restart";
  // For good: still off after a restart.
  QXSDK::DisableAds();
  Restart();
  EXPECT_TRUE(QXSDK::instance->noAds);
  // Only the call without an argument lasts: it leaves this setting behind, whereas the run-only
  // switch was gone after the restart above.
  EXPECT_EQ(engine::Settings::GetInt("QXSDK_NO_ADS"), 1);
}

TEST_F(Operations, AnInterstitialThatIsNotReadyDoesNotWarnTheBanner) {
  StartWithAds();
  // The request is passed on although no ad is ready; only the notice to the banner depends on
  // readiness.
  QXSDK::ShowInterstitial("p");
  EXPECT_EQ(Ads().calls, std::vector<std::string>{"interstitial.Show(p)"})
      << "the mechanism reports the failure";
  EXPECT_FALSE(QXSDK::IsInterstitialReady("p"));
  Ads().interstitialReady = true;
  EXPECT_TRUE(QXSDK::IsInterstitialReady("p"));
}

TEST_F(Operations, WithoutAdsComponentsQueriesAnswerFalseAndShowsDoNothing) {
  // Has to come before the start, which is when the provider is looked for.
  Tarvik::HyperCasual::AdsComponents::Clear();
  Start();
  DecideAnalytics(ConsentStatus::Granted);
  RunSeconds(1);
  // A missing ads provider must not hold up initialisation; it is merely named in the console.
  EXPECT_TRUE(QXSDK::InitializationComplete());
  EXPECT_FALSE(QXSDK::IsInterstitialReady("p"));
  EXPECT_FALSE(QXSDK::IsRewardedReady("p"));
  EXPECT_FALSE(QXSDK::IsRewardedShowed());
  ShowEverything();
  EXPECT_TRUE(rt.console.Contains("no ads provider of type AppLovinProvider"));
}

TEST_F(Operations, MechanismEventsBecomeTheFacadesEventsWithTheirAnalytics) {
  standins::AnalyticsStandIn::SetConsent(true);
  StartWithAds();
  // The test raises the events on the fakes by hand, so no show operation is needed and the
  // facade's forwarding is tested alone.
  auto* interstitial = Child("InterstitialMechanism")->GetComponent<FakeInterstitial>();
  auto* rewarded = Child("RewardedMechanism")->GetComponent<FakeRewarded>();
  Counter display(QXSDK::InterstitialDisplayEvent), close(QXSDK::InterstitialCloseEvent),
      cancel(QXSDK::VideoCancelEvent), success(QXSDK::VideoSuccessEvent),
      videoDisplay(QXSDK::VideoDisplayEvent);
  interstitial->InterstitialDisplayEvent.Invoke("level_end");
  interstitial->InterstitialCloseEvent.Invoke();
  rewarded->VideoDisplayEvent.Invoke("coins");
  rewarded->VideoCanceledEvent.Invoke();
  rewarded->VideoSuccessEvent.Invoke();
  EXPECT_EQ(display.count, 1);
  EXPECT_EQ(close.count, 1);
  EXPECT_EQ(videoDisplay.count, 1);
  EXPECT_EQ(cancel.count, 1);
  EXPECT_EQ(success.count, 1);
  const auto names = EventNames();
  // Five events were raised, and these three names account for four analytics events: 2 + 1 + 1.
  // The successful video adds no "ad_fill".
  EXPECT_EQ(std::count(names.begin(), names.end(), "ad"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "ad_video"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "ad_fill"), 1) << "the cancelled video only";
}

TEST_F(Operations, TheReviewPromptIsShownOncePerRunUnlessSwitchedOffOrDenied) {
  struct Case {
    const char* what;
    std::string popupParameter;
    ConsentStatus idfa;
    std::size_t prompts;
  };
  const Case cases[] = {
      {"once, however often asked", "TRUE", ConsentStatus::Unknown, 1},
      {"switched off in any case", "false", ConsentStatus::Unknown, 0},
      {"the identifier already denied", "TRUE", ConsentStatus::Denied, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    auto config = BaseConfig();
    config["QXSDK_SHOW_IDFA_POPUP"] = c.popupParameter;
    WriteConfig(config);
    Start();
    // Set on the running service before the first request, which has to see the denial.
    Consent().statuses[ConsentType::AdvertisingIdentifier] = c.idfa;
    // Three calls in a row: in the first case they add up to a single prompt, so the repeated
    // request is swallowed.
    QXSDK::SetReviewMode(false);
    QXSDK::SetReviewMode(true);
    QXSDK::SetReviewMode(true);
    Frame();
    EXPECT_EQ(Consent().asked.size(), c.prompts);
    // The rows without a prompt have no first entry to look at.
    if (c.prompts) {
      EXPECT_EQ(Consent().asked[0], ConsentType::AdvertisingIdentifier);
    }
  }
  // A prompt that fails is logged, not thrown.
  QXSDK::ResetForTests();
  Norvel::Core::ResetForTests();
  WriteConfig(BaseConfig());
  Start();
  Consent().failAsking = true;
  QXSDK::SetReviewMode(true);
  Frame();
  EXPECT_TRUE(rt.console.Contains("Error while showing popup"));
}

TEST_F(Operations, ShowConsentAsksForPrivacyPolicyAndAnalyticsAndFailsWithoutAService) {
  Start();
  // Creating the task and starting it are separate steps, and it then needs frames to finish;
  // RunUntil gives it at most a second.
  auto task = QXSDK::ShowConsent();
  task.Start();
  RunUntil([&] { return task.IsDone(); }, 1);
  ASSERT_TRUE(task.IsDone());
  // Both consents go out as one combined request, not as two prompts one after the other.
  EXPECT_EQ(Consent().asked, std::vector<ConsentType>{ConsentType::PrivacyPolicy | ConsentType::Analytics});
  Norvel::Core::ResetForTests();
  // With the framework reset there is no consent service. The failure stays in the task and comes
  // out only at Result(), so a caller that ignores the result does not notice it.
  auto failing = QXSDK::ShowConsent();
  failing.Start();
  RunUntil([&] { return failing.IsDone(); }, 1);
  ASSERT_TRUE(failing.IsDone());
  EXPECT_THROW(failing.Result(), std::runtime_error);
}

TEST_F(Operations, CrashReportsGoToTheCrashReporterService) {
  Start();
  // A bare literal would not be the same: C++ prefers turning a pointer into a bool over building
  // a string, and bool is among the accepted values.
  QXSDK::CrashlyticsSetCustomKey("level", std::string("first"));
  QXSDK::CrashlyticsSetCustomKey("laps", 3);
  QXSDK::CrashlyticsSetCustomKey("speed", 61.5f);
  QXSDK::CrashlyticsSetCustomKey("boss", true);
  QXSDK::CrashlyticsLogMessage("hello");
  QXSDK::CrashlyticsSetUserId("u-1");
  QXSDK::CrashlyticsLogException(std::runtime_error("boom"));
  QXSDK::SetCrashlyticsCollectionEnabled(true);
  const auto& records = Norvel::Core::GetService<Norvel::Native::DesktopCrashlyticsService>()->records();
  // Eight calls, eight records in call order: index 1 is the laps key, 2 the speed and 6 the text
  // of the exception. The collection switch is recorded too.
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(std::get<std::int32_t>(records[1].value), 3);
  EXPECT_EQ(std::get<float>(records[2].value), 61.5f);
  EXPECT_EQ(std::get<std::string>(records[6].value), "boom");
  Norvel::Core::ResetForTests();
  QXSDK::CrashlyticsLogMessage("nobody listens");  // no service: nothing, no failure
}

TEST_F(Operations, DeviceFacts) {
  standins::NativeUtilsStandIn::Configure({.isoCountry = "aut"});
  standins::DeviceStandIn::Configure({.installedPackages = {"com.facebook.lite"}});
  Start();
  // The three-letter code was given in lower case, so the lookup has to ignore case before it
  // turns "aut" into "AT".
  EXPECT_EQ(QXSDK::GetDeviceRegion(), "AT");
  EXPECT_EQ(QXSDK::GetAppId(), "com.sandbash.rally");
  // An unknown code and an empty one both give an empty text instead of an error.
  for (const auto& [a3, a2] : std::vector<std::pair<const char*, const char*>>{
           {"DEU", "DE"}, {"USA", "US"}, {"GBR", "GB"}, {"ABW", "AW"}, {"ZWE", "ZW"}, {"XYZ", ""}, {"", ""}})
    EXPECT_EQ(DeviceRegionMechanism::Alpha3ToAlpha2(a3), a2) << a3;
  ASSERT_NE(WhitelistMechanism::instance, nullptr);
  EXPECT_TRUE(WhitelistMechanism::instance->IsFbInstalled());
  standins::DeviceStandIn::Configure({});
  // The same object answers differently once the packages change, so the result is looked up at
  // each call and not remembered.
  EXPECT_FALSE(WhitelistMechanism::instance->IsFbInstalled());
  QXSDK::ShowWifiSettings();
  EXPECT_EQ(standins::DeviceStandIn::StartedActivities(),
            std::vector<std::string>{"android.settings.WIFI_SETTINGS"});
  EXPECT_EQ(AndroidUtils::GetCurrentStorefront(), Tarvik::HyperCasual::Storefront::GooglePlayStore);
  // Without a configured country the simulated device reports its locale's.
  standins::NativeUtilsStandIn::Configure({});
  const char* before = std::getenv("LC_ALL");
  // Copied because setenv may invalidate the text getenv returned. Afterwards the pointer only
  // tells whether the variable was set.
  const std::string saved = before ? before : "";
  setenv("LC_ALL", "de_AT.UTF-8", 1);
  EXPECT_EQ(QXSDK::GetDeviceRegion(), "AT");
  // This locale names no country, so the region is empty, while "de_AT.UTF-8" gave the part
  // between the underscore and the dot.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(QXSDK::GetDeviceRegion(), "");
  // A variable that was not set is removed again; setting it to an empty text would leave a
  // different environment.
  if (before)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST_F(Operations, ADeviceWithoutGoogleServicesSkipsRemoteConfigurationAndAnalytics) {
  // Two ways to the same state: the flag says whether the plug-in reports it or the configuration
  // forces it.
  const std::pair<const char*, bool> cases[] = {{"the plug-in says so", true}, {"FORCE_HMS", false}};
  for (const auto& [what, fromPlugin] : cases) {
    SCOPED_TRACE(what);
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    standins::AnalyticsStandIn::ResetConsent();
    standins::NativeUtilsStandIn::Configure({.hmsOnly = fromPlugin});
    auto config = BaseConfig();
    if (!fromPlugin) config["FORCE_HMS"] = "True";
    WriteConfig(config);
    Counter fetched(Tarvik::HyperCasual::FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent);
    Counter failed(Tarvik::HyperCasual::FirebaseRemoteConfig::FirebaseRemoteConfigFetchedFailEvent);
    Start();
    EXPECT_TRUE(AndroidUtils::IsHmsOnly());
    DecideAnalytics(ConsentStatus::Granted);
    QXSDK::SendEvent("lost");
    RunSeconds(2);
    // The sum covers both outcomes, so a failed fetch would be noticed as well as a successful
    // one.
    EXPECT_EQ(fetched.count + failed.count, 0) << "nothing is fetched and nothing reported";
    EXPECT_EQ(standins::AnalyticsStandIn::CurrentConsent(), standins::AnalyticsStandIn::Consent::Unknown);
    // The event sent above is dropped and not kept for later, which a count of zero shows.
    EXPECT_EQ(standins::AnalyticsStandIn::HeldCount(), 0u);
  }
  standins::NativeUtilsStandIn::Configure({});
}

TEST_F(Operations, ADestroyedSdkIsGoneForTheRest) {
  Start();
  engine::DestroyImmediate(QXSDK::instance->gameObject());
  // The flag is static and outlives the object. It is what tells a destroyed SDK from one that was
  // not started yet.
  EXPECT_TRUE(QXSDK::wasDestroyed);
  EXPECT_EQ(QXSDK::Instance(), nullptr);
  QXSDK::StartQXSDK();
  EXPECT_EQ(QXSDK::instance, nullptr) << "no restart";
  EXPECT_EQ(QXSDK::GetParameter("appId"), "");
  EXPECT_EQ(QXSDK::GetDeviceRegion(), "");
  EXPECT_FALSE(QXSDK::IsRewardedReady("p"));
  QXSDK::DisableAds();
  // A permanent switch would be saved under this key, so its absence shows that the call did
  // nothing lasting.
  EXPECT_FALSE(engine::Settings::HasKey("QXSDK_NO_ADS"));
  ShowEverything();
  // Taken before the event and compared after it, since earlier events may already be held.
  const auto held = standins::AnalyticsStandIn::HeldCount();
  QXSDK::SendEvent("after");
  EXPECT_EQ(standins::AnalyticsStandIn::HeldCount(), held);
}

TEST_F(Operations, TheModuleTableEndsWithTheBuildsIdentity) {
  const auto& modules = Tarvik::HyperCasual::HCCoreModules::Modules();
  // 27 modules with their versions come first, then three entries for the build at indexes 27 to
  // 29. A new module moves these indexes and the limit of the loop below.
  ASSERT_EQ(modules.size(), 30u);
  EXPECT_EQ(modules[27], (std::pair<std::string, std::string>{"Bundle Version", "0.1.13"}));
  EXPECT_EQ(modules[28].second, "Sandbash Rally");
  EXPECT_EQ(modules[29].second, "com.sandbash.rally");
  for (std::size_t i = 0; i < 27; ++i) {
    EXPECT_NE(modules[i].second.find("/beta"), std::string::npos) << modules[i].first;
  }
  EXPECT_STREQ(Tarvik::HyperCasual::QXSDKVersion::Version, "1.33.1 - ZAREV");
}

}  // namespace
}  // namespace sdk_test
