// The Huawei store's ads provider: its start on a Huawei build, the doubling load delays, shows with
// nothing loaded, and a rewarded video through the desktop plug-in from the facade's show to its events.
#include "AdsTestFixture.h"

#include "engine/core/Application.h"
#include "platform/android/JavaInstance.h"
#include "platform/android/MessageReceiver.h"
#include "platform/standins/ads/HuaweiAdsStandIn.h"
#include "sdk/ads/HuaweiAdsService.h"

namespace ads_test {
namespace {

namespace jni = platform::android;
using platform::standins::HuaweiAdsStandIn;

class HuaweiTest : public AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    const auto data = engine::Application::dataPath();
    engine::Application::Configure(data, engine::Application::persistentDataPath(),
                                   engine::Application::temporaryCachePath(), "com.sandbash.rally.huawei");
  }
  void TearDown() override {
    // The plug-in's methods capture this fixture, so its registration goes first. The application
    // id is shared by the whole process and is put back for the tests that follow.
    plugin_.reset();
    engine::Application::Configure(engine::Application::dataPath(), engine::Application::persistentDataPath(),
                                   engine::Application::temporaryCachePath(), "com.sandbash.rally");
    AdsFixture::TearDown();
  }
  void StartHuawei(Plist extra = {}) {
    auto config = BaseConfig();
    config["HUAWEI_ADS_INTERSTITIAL_ID"] = "hi";
    config["HUAWEI_ADS_VIDEO_ID"] = "hv";
    config["HUAWEI_ADS_BANNER_ID"] = "hb";
    // The extra entries are copied last, so a test can override the ids above as well as add keys.
    for (const auto& [k, v] : extra) config[k] = v;
    WriteConfig(config);
    Start();
    DecideAnalytics(ConsentStatus::Granted);
    RunUntil([] { return HC::QXSDK::InitializationComplete(); }, 5);
    auto* o = Child("HuaweiAdsService");
    ASSERT_NE(o, nullptr);
    service = o->GetComponent<HC::HuaweiAdsService>();
    ASSERT_NE(service, nullptr);
  }
  // A plug-in whose state the test sets; records every call with its engine time.
  void UseScriptedPlugin() {
    auto instance = std::make_shared<jni::JavaInstance>(std::string(HuaweiAdsStandIn::kClassName));
    // The name m is captured by value, because the loop variable is gone when the method is
    // called; the literal it points to lives on.
    for (const char* m : {"loadInterstitial", "showInterstitial", "loadRewardedVideo", "showRewardedVideo",
                          "loadBanner", "showBanner", "hideBanner"})
      instance->AddMethod(m, [this, m]() { calls.push_back({m, engine::Time::realtimeSinceStartup()}); });
    instance->AddMethod("initialize", [](std::string, std::string, std::string) {});
    instance->AddMethod("setTestMode", [](bool) {});
    instance->AddMethod("setConsent", [](bool) {});
    // These answers read the fixture's fields at each call, so a test can change what is loaded in
    // the middle of a run.
    instance->AddMethod("isInterstitialLoaded", [this]() { return interstitialLoaded; });
    instance->AddMethod("isInterstitialLoading", [this]() { return interstitialLoading; });
    instance->AddMethod("isRewardedVideoLoaded", [this]() { return videoLoaded; });
    instance->AddMethod("isRewardedVideoShown", []() { return false; });
    instance->AddMethod("isBannerLoaded", []() { return false; });
    jni::JavaClassDef def;
    // Every getInstance call returns the same object. The callback name given here has to match
    // the one Callback sends to, or messages would miss the service.
    def.Static("getInstance", [instance]() { return jni::AndroidJavaObject(instance); })
        .StaticField("callbackObjectName", std::string("ScriptedHuaweiCallbacks"));
    plugin_.emplace(std::string(HuaweiAdsStandIn::kClassName), std::move(def));
  }
  static void Callback(const char* method) { jni::DeliverMessage("ScriptedHuaweiCallbacks", method, ""); }
  std::vector<double> Times(const std::string& call) const {
    std::vector<double> t;
    for (const auto& [c, at] : calls)
      if (c == call) t.push_back(at);
    return t;
  }
  int Count(const std::string& call) const { return static_cast<int>(Times(call).size()); }

  HC::HuaweiAdsService* service = nullptr;
  std::vector<std::pair<std::string, double>> calls;
  bool interstitialLoaded = false, interstitialLoading = false, videoLoaded = false;
  std::optional<jni::ScopedJavaClass> plugin_;
};

TEST_F(HuaweiTest, FailedLoadsWaitTwiceAsLongEachTimeAndASuccessStartsAgainAtHalfASecond) {
  UseScriptedPlugin();
  StartHuawei();
  const double startedAt = engine::Time::realtimeSinceStartup();
  RunUntil([&] { return Count("loadRewardedVideo") > 0; }, 5);
  ASSERT_EQ(Count("loadRewardedVideo"), 1);
  const double frame = 1.0 / 60;
  EXPECT_NEAR(Times("loadRewardedVideo")[0] - startedAt, 0.5, 2 * frame) << "the first load waits 0.5 s too";
  std::vector<double> delays;
  // Measures the time from a callback to the next video load. The count is taken before the
  // callback, so even an immediate load is noticed. Should none come within 100 s, the last
  // recorded load predates the callback and the delay is not positive, which fails the comparisons
  // below.
  auto measure = [&](const char* callback) {
    const int before = Count("loadRewardedVideo");
    const double failedAt = engine::Time::realtimeSinceStartup();
    Callback(callback);
    RunUntil([&] { return Count("loadRewardedVideo") > before; }, 100);
    delays.push_back(Times("loadRewardedVideo").back() - failedAt);
  };
  // The first load waited 0.5 s, and each failure doubles the wait before using it: 1, 2, then 4
  // s. The success sets it back, so the load after the close waits 0.5 s again.
  for (int i = 0; i < 3; ++i) measure("OnVideoLoadFailed");
  Callback("OnVideoLoadSucceeded");
  measure("OnVideoClosed");  // the video shown, the next one loads
  ASSERT_GE(delays.size(), 4u);
  EXPECT_NEAR(delays[0], 1, frame + 1e-6);
  EXPECT_NEAR(delays[1], 2, frame + 1e-6);
  EXPECT_NEAR(delays[2], 4, frame + 1e-6);
  EXPECT_NEAR(delays[3], 0.5, frame + 1e-6) << "the success set the wait back";
  // A long offline spell: the wait stops doubling at a minute and a bit.
  service->videoLoadDelay = 48;
  // Doubling 48 would give 96, so the limit already applies to the first failure; the second shows
  // that the wait then stays there.
  measure("OnVideoLoadFailed");
  measure("OnVideoLoadFailed");
  EXPECT_NEAR(delays[4], HC::HuaweiAdsService::MAX_LOAD_DELAY, frame + 1e-6);
  EXPECT_NEAR(delays[5], HC::HuaweiAdsService::MAX_LOAD_DELAY, frame + 1e-6);
  Callback("OnVideoLoadSucceeded");
  // Interstitial failures reload only with automatic loading on (it is here).
  const int loads = Count("loadInterstitial");
  Callback("OnInterstitialLoadFailed");
  // The interstitial wait doubles from 0.5 to 1 s, so 1.1 s covers one reload. The video failures
  // above have not lengthened it, as each kind keeps its own delay.
  RunSeconds(1.1);
  EXPECT_EQ(Count("loadInterstitial"), loads + 1);
  EXPECT_DOUBLE_EQ(service->interstitialLoadDelay, 1.0);
  EXPECT_TRUE(rt.console.Contains("HuaweiAdsService::OnVideoLoadFailed"));
}

TEST_F(HuaweiTest, ShowsWithNothingLoaded) {
  UseScriptedPlugin();
  StartHuawei({{"manual_interstitial_caching", "TRUE"}});
  // One second is longer than the 0.5 s first wait, so a count of zero means that no load was
  // pending.
  RunSeconds(1);
  EXPECT_EQ(Count("loadInterstitial"), 0) << "manual loading";
  Recorder events;
  service->VideoFailEvent.Add([&](const std::string& p) { events.Add("videoFail(" + p + ")"); });
  service->AdFailEvent.Add([&] { events.Add("adFail"); });
  interstitialLoading = true;
  service->ShowAdWithLocation("level_end");
  EXPECT_EQ(Count("loadInterstitial"), 0) << "one is loading: nothing happens";
  interstitialLoading = false;
  service->ShowAdWithLocation("level_end");
  EXPECT_EQ(Count("loadInterstitial"), 1) << "none loading: one is asked for";
  EXPECT_EQ(Count("showInterstitial"), 0);
  service->ShowVideo("revive");
  // The recorder also listens for AdFailEvent, so this exact match proves that the two
  // interstitial attempts raised no failure.
  EXPECT_EQ(events.Joined(), "videoFail(hv)") << "at once, with the unit id for the placement";
  videoLoaded = true;
  service->ShowVideo("revive");
  EXPECT_EQ(Count("showRewardedVideo"), 1);
}

TEST_F(HuaweiTest, ARewardedVideoWatchedToItsEndThroughTheDesktopPlugin) {
  // The video's countdown ends at 2 s and the ad closes itself at 2.5 s, which leaves time for the
  // reward before the close.
  platform::MediationSdk::Configure({.loadSeconds = 0.3, .videoSeconds = 2, .closeAfterSeconds = 2.5});
  HuaweiAdsStandIn::Register();
  StartHuawei({{"HUAWEI_ADS_TEST_MODE", "True"}});
  // The list is compared in order: the ids first, then the test mode from the config and the
  // consent granted in StartHuawei.
  EXPECT_EQ(HuaweiAdsStandIn::Setup(),
            (std::vector<std::string>{"initialize(hi,hv,hb)", "setTestMode(true)", "setConsent(true)"}));
  Counter success(HC::QXSDK::VideoSuccessEvent), cancel(HC::QXSDK::VideoCancelEvent),
      display(HC::QXSDK::VideoDisplayEvent);
  RunUntil([] { return HC::QXSDK::IsRewardedReady("revive"); }, 5);
  ASSERT_TRUE(HC::QXSDK::IsRewardedReady("revive"));
  HC::QXSDK::ShowRewarded("revive");
  RunSeconds(1);
  EXPECT_TRUE(HC::QXSDK::IsRewardedShowed());
  ASSERT_EQ(HuaweiAdsStandIn::OnScreen().size(), 1u);
  // Three seconds after the show the ad has passed both its countdown and its own close, so the
  // events of a full viewing are in.
  RunSeconds(2);
  EXPECT_EQ(display.count, 1);
  EXPECT_EQ(success.count, 1) << "from the reward callback";
  EXPECT_EQ(cancel.count, 0) << "the close itself only loads the next one";
  RunUntil([] { return HC::QXSDK::IsRewardedReady("revive"); }, 5);
  EXPECT_TRUE(HC::QXSDK::IsRewardedReady("revive"));
  // Closed early: cancelled.
  HC::QXSDK::ShowRewarded("revive");
  RunSeconds(1);
  // Closing after 1 s comes before the 2 s countdown ends, so no reward is given: cancel rises to
  // 1 and success stays at 1 from the first video.
  EXPECT_TRUE(HuaweiAdsStandIn::Close("rewarded"));
  RunSeconds(0.1);
  EXPECT_EQ(cancel.count, 1);
  EXPECT_EQ(success.count, 1);
  // The banner: loaded on the first show, then shown.
  Counter banner(HC::QXSDK::BannerDisplayEvent);
  HC::QXSDK::ShowBanner();
  RunSeconds(1);
  EXPECT_EQ(banner.count, 1);
  // These options are static and would carry over into later tests, so the defaults are put back.
  platform::MediationSdk::Configure({});
}

}  // namespace
}  // namespace ads_test
