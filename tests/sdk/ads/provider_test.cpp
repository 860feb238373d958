// The ads provider over the mediation SDK: its start, the retries with their growing delays, the rewarded
// show cycle with the wait for a late reward, interstitials with and without automatic loading, the
// banner, and the revenue of impressions.
#include "AdsTestFixture.h"

#include <cmath>

namespace ads_test {
namespace {

// Drives the provider by raising the scripted SDK's callbacks by hand and moving the engine clock
// with Frame, RunSeconds or RunUntil. What the provider raises lands in one ordered list, so a
// test can compare a whole sequence as a single string; what it asks of the SDK is counted on the
// mediation object.
class ProviderTest : public AdsFixture {
 protected:
  // Call this after StartAds, once for each provider: a second call on the same one would add the
  // handlers again and double the lines. Handlers that receive a string put it in brackets, as in
  // "fail(shop)".
  void Record(HC::AppLovinProvider& p) {
    p.VideoCachedSuccessfulEvent.Add([this] { events.Add("cached"); });
    p.VideoCachedFailEvent.Add([this] { events.Add("cacheFail"); });
    p.VideoDisplayEvent.Add([this](const std::string& s) { events.Add("display(" + s + ")"); });
    p.VideoSuccessEvent.Add([this] { events.Add("success"); });
    p.VideoCaneceledEvent.Add([this] { events.Add("cancel"); });
    // The frame number is kept beside the text because the order of the lines can't tell in which
    // frame a failure was raised.
    p.VideoFailEvent.Add([this](const std::string& s) {
      events.Add("fail(" + s + ")");
      failTimes.push_back(engine::Time::frameCount());
    });
    p.EndOfAdEvent.Add([this] { events.Add("end"); });
    p.AdFailEvent.Add([this] { events.Add("adFail"); });
    p.InterstitialDisplayEvent.Add([this](const std::string& s) { events.Add("iDisplay(" + s + ")"); });
    p.GetInterstitialRequestEvent.Add([this] { events.Add("iRequest"); });
    p.BannerShowEvent.Add([this] { events.Add("bannerShow"); });
    p.BannerHideEvent.Add([this] { events.Add("bannerHide"); });
    p.ClickOnBannerEvent.Add([this](const std::string& s) { events.Add("bannerClick(" + s + ")"); });
  }
  Recorder events;
  // Frame numbers, not seconds. Clearing events.lines leaves them in place, so read the newest
  // with back().
  std::vector<std::int64_t> failTimes;
};

TEST_F(ProviderTest, StartsTheSdkWithConsentThenSetsUpRewardedInterstitialAndBanner) {
  // The false leaves the SDK still initialising, so the provider can be checked on both sides of
  // FinishInitializing.
  StartAds({}, false);
  auto& p = *Provider();
  EXPECT_EQ(p.videoId, "vid");
  EXPECT_EQ(p.interstitialId, "int");
  EXPECT_EQ(p.bannerId, "ban");
  EXPECT_TRUE(mediation->consent) << "the privacy policy was accepted";
  EXPECT_FALSE(mediation->doNotSell);
  EXPECT_TRUE(rt.console.Contains("START Init AppLovin"));
  EXPECT_TRUE(rt.console.Contains("END Init AppLivin"));
  const std::string deviceId = platform::AttributionSdk::StandIn()->appsFlyerId;
  ASSERT_FALSE(deviceId.empty());
  EXPECT_EQ(mediation->Count("SetUserId(" + deviceId + ")"), 1) << "the attribution SDK's device identifier";
  EXPECT_NE(p.gameObject().transform().Find("AdImpressionTracker"), nullptr);
  // Nothing loads before the SDK says it is ready; the readiness queries answer false meanwhile.
  EXPECT_EQ(mediation->Count("LoadRewardedAd(vid)"), 0);
  // Both flags are set so that a false answer below can only come from the unfinished
  // initialisation, not from an ad that isn't loaded.
  mediation->rewardedReady = mediation->interstitialReady = true;
  EXPECT_FALSE(p.IsVideoAvailable("x"));
  EXPECT_FALSE(p.IsInterstitialReady("x"));
  p.ShowBanner();
  p.HideBanner();
  EXPECT_EQ(mediation->Count("ShowBanner(ban)"), 0);
  mediation->FinishInitializing();
  std::vector<std::string> order;
  for (const auto& c : mediation->calls) order.push_back(c.what);
  // Only the last three calls are compared, since others, such as SetUserId, stand earlier in the
  // list.
  EXPECT_EQ(
      std::vector<std::string>(order.end() - 3, order.end()),
      (std::vector<std::string>{"LoadRewardedAd(vid)", "LoadInterstitial(int)", "CreateBanner(ban,bottom)"}));
  EXPECT_TRUE(p.IsVideoAvailable("x"));
  EXPECT_TRUE(p.IsInterstitialReady("x"));
}

// 2^(n / 2) seconds after the n-th failure in a row; a success starts the count again.
TEST_F(ProviderTest, FailedLoadsAreRetriedAfterGrowingDelaysOnTheEngineClock) {
  StartAds();
  auto& p = *Provider();
  // Lets one loop put both formats through the same steps: load is the text of the call to count,
  // while fail and succeed raise the SDK's callbacks.
  struct Format {
    std::string load;
    std::function<void()> fail, succeed;
  };
  auto& r = mediation->Rewarded;
  auto& i = mediation->Interstitial;
  const std::vector<Format> formats = {
      {"LoadRewardedAd(vid)",
       [&] {
         r.OnAdLoadFailedEvent.Invoke("vid", {204, "No Fill"});
       },
       [&] { r.OnAdLoadedEvent.Invoke("vid", ScriptedMediation::Ad("vid")); }},
      {"LoadInterstitial(int)",
       [&] {
         i.OnAdLoadFailedEvent.Invoke("int", {204, "No Fill"});
       },
       [&] { i.OnAdLoadedEvent.Invoke("int", ScriptedMediation::Ad("int")); }},
  };
  // Used as the tolerance: a retry can only run when a frame does, so it may come up to one frame
  // after its delay has passed.
  const double frame = 1.0 / 60;
  for (const auto& f : formats) {
    SCOPED_TRACE(f.load);
    std::vector<double> delays;
    // Raises one failure and stores the seconds until the load call that answers it. The count is
    // taken before the failure, so only a new call ends the wait, and the time used is the one
    // recorded for that call.
    auto failAndMeasure = [&] {
      const int before = mediation->Count(f.load);
      const double failedAt = engine::Time::realtimeSinceStartup();
      f.fail();
      RunUntil([&] { return mediation->Count(f.load) > before; }, 100);
      delays.push_back(mediation->Times(f.load).back() - failedAt);
    };
    // Three failures in a row wait 2^0.5 = 1.41 s, 2^1 = 2 s and 2^1.5 = 2.83 s. After the success
    // the fourth waits 1.41 s again, where an unbroken run would have given 2^2 = 4 s.
    for (int n = 0; n < 3; ++n) failAndMeasure();
    f.succeed();
    failAndMeasure();
    ASSERT_EQ(delays.size(), 4u);
    EXPECT_NEAR(delays[0], std::sqrt(2.0), frame + 1e-6);
    EXPECT_NEAR(delays[1], 2.0, frame + 1e-6);
    EXPECT_NEAR(delays[2], std::pow(2.0, 1.5), frame + 1e-6);
    EXPECT_NEAR(delays[3], std::sqrt(2.0), frame + 1e-6) << "the success reset the count";
    // After a long offline spell the wait stops growing at a minute and a bit.
    (f.load == "LoadRewardedAd(vid)" ? p.retryAttempt : p.retryInterstitialAttempt) = 400;
    // The counter was set directly instead of failing 400 times. Without the limit the wait would
    // be around 2^200 seconds.
    failAndMeasure();
    EXPECT_NEAR(delays.back(), HC::AppLovinProvider::kMaxRetrySeconds, frame + 1e-6);
    // Brings the counter back from its high value, so the failure after it leaves the count at 1,
    // as checked once the loop is done.
    f.succeed();
    failAndMeasure();
  }
  // The limit is reached at attempt 12, where 2^6 is exactly 64; attempt 11 still gives 2^5.5,
  // about 45.3. Attempt 13 would give about 90.5, and for 1e300 the power itself overflows a
  // double, yet the result must stay 64.
  for (const auto& [attempt, seconds] : std::vector<std::pair<double, double>>{
           {1, std::sqrt(2.0)}, {11, std::pow(2.0, 5.5)}, {12, 64}, {13, 64}, {2000, 64}, {1e300, 64}})
    EXPECT_DOUBLE_EQ(HC::AppLovinProvider::RetryDelaySeconds(attempt), seconds) << attempt;
  EXPECT_EQ(p.retryAttempt, 1);
  EXPECT_EQ(p.retryInterstitialAttempt, 1);
}

// The reward callback may come after the close: what counts is whether it came within 0.5 s.
TEST_F(ProviderTest, ARewardArrivingWithinHalfASecondOfTheCloseStillCounts) {
  StartAds();
  auto& p = *Provider();
  Record(p);
  struct Case {
    const char* name;
    double rewardAfterClose;  // < -1: never; negative: before the close
    const char* outcome;
  };
  // The order matters: the third case ends with a reward that came too late, and the fourth then
  // plays a video without one. A reward left over from the third would turn the fourth's "cancel"
  // into "success".
  const Case cases[] = {
      {"reward before the close", -0.5, "success"},
      {"reward 0.3 s after the close", 0.3, "success"},
      {"reward 0.7 s after the close", 0.7, "cancel"},
      {"no reward at all, after a late one for the video before", -2, "cancel"},
  };
  auto& r = mediation->Rewarded;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One provider serves all four cases and its handlers are added once, so only the text is
    // cleared; whatever the provider remembers carries over to the next case.
    events.lines.clear();
    mediation->rewardedReady = true;
    p.ShowVideo("double_coins");
    EXPECT_TRUE(p.IsVideoShowed());
    r.OnAdDisplayedEvent.Invoke("vid", ScriptedMediation::Ad("vid"));
    auto reward = [&] {
      r.OnAdReceivedRewardEvent.Invoke("vid", {"coins", 1}, ScriptedMediation::Ad("vid"));
    };
    // -0.5 passes this check and is rewarded before the close. -2 fails both this check and the
    // later one for zero or more, so no reward is sent.
    if (c.rewardAfterClose < 0 && c.rewardAfterClose > -1) reward();
    // Counted just before the close, so the one extra load can only come from the close itself.
    const int loadsBefore = mediation->Count("LoadRewardedAd(vid)");
    r.OnAdHiddenEvent.Invoke("vid", ScriptedMediation::Ad("vid"));
    EXPECT_FALSE(p.IsVideoShowed());
    EXPECT_EQ(mediation->Count("LoadRewardedAd(vid)"), loadsBefore + 1) << "the next one loads at once";
    if (c.rewardAfterClose >= 0) {
      // With 0.7 the half second runs out during this call, so the video is already cancelled when
      // the reward arrives. With 0.3 the decision is still open.
      RunSeconds(c.rewardAfterClose);
      reward();
    }
    // Takes every case past the half second, and leaves time for a second outcome, which would
    // break the comparison below.
    RunSeconds(1.0);
    EXPECT_EQ(events.Joined(), std::string("display(double_coins) ") + c.outcome);
  }
}

TEST_F(ProviderTest, ARewardBelongsToTheVideoItWasEarnedInNotToTheNextOne) {
  StartAds();
  auto& p = *Provider();
  Record(p);
  auto& r = mediation->Rewarded;
  struct Case {
    const char* name;
    double nextShowAfterClose;  // seconds from the first video's close to the second show
    bool rewardAfterDisplay;    // the late reward comes once the second video is on screen
    double rewardAfterClose;
    const char* outcome;
  };
  // In the first case the second show starts at 0.6 s, after the first was cancelled at 0.5 s, and
  // the reward at 0.8 s must not pay for the second. In the other two it starts at 0.1 s, inside
  // the first video's half second, and the reward at 0.3 s must still count for the first.
  const Case cases[] = {
      {"too late for the first, while the second plays", 0.6, true, 0.8,
       "display(first) cancel display(second) cancel"},
      {"in time for the first, before the second is displayed", 0.1, false, 0.3,
       "display(first) display(second) success cancel"},
      {"in time for the first, while the second plays", 0.1, true, 0.3,
       "display(first) display(second) success cancel"},
  };
  int creative = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.lines.clear();
    mediation->rewardedReady = true;
    // Each show gets its own creativeIdentifier, cr-1 and cr-2 in the first case, cr-3 and cr-4 in
    // the next. The second ad is otherwise a copy of the first, so nothing else in the data tells
    // them apart.
    auto first = ScriptedMediation::Ad("vid");
    first.creativeIdentifier = "cr-" + std::to_string(++creative);
    auto second = first;
    second.creativeIdentifier = "cr-" + std::to_string(++creative);
    p.ShowVideo("first");
    r.OnAdDisplayedEvent.Invoke("vid", first);
    r.OnAdHiddenEvent.Invoke("vid", first);  // closed before its reward came
    RunSeconds(c.nextShowAfterClose);
    p.ShowVideo("second");
    if (c.rewardAfterDisplay) r.OnAdDisplayedEvent.Invoke("vid", second);
    // Both times count from the first close, so only the rest is run here: 0.8 - 0.6 or 0.3 - 0.1,
    // which is 0.2 s in each case.
    RunSeconds(c.rewardAfterClose - c.nextShowAfterClose);
    // Carries the first ad's data even when the second video is already on screen.
    r.OnAdReceivedRewardEvent.Invoke("vid", {"coins", 1}, first);
    if (!c.rewardAfterDisplay) r.OnAdDisplayedEvent.Invoke("vid", second);
    r.OnAdHiddenEvent.Invoke("vid", second);  // the second closed early: no reward of its own
    RunSeconds(1);
    // In the second case "success" stands after "display(second)" although the reward came before
    // that display, so the reward callback does not raise the outcome by itself.
    EXPECT_EQ(events.Joined(), c.outcome);
  }
}

TEST_F(ProviderTest, ShowVideoWithNothingLoadedFailsAtTheEndOfTheFrameWithItsOwnPlacement) {
  StartAds();
  auto& p = *Provider();
  Record(p);
  auto& r = mediation->Rewarded;
  mediation->rewardedReady = false;
  const auto frame = engine::Time::frameCount();
  p.ShowVideo("first");
  EXPECT_TRUE(events.lines.empty()) << "not while the caller is still running";
  Frame();
  EXPECT_EQ(events.Joined(), "fail(first)");
  EXPECT_EQ(failTimes.back(), frame + 1) << "raised at the end of the frame that follows the call";
  // A show that reaches the SDK sets the placement...
  mediation->rewardedReady = true;
  p.ShowVideo("shop");
  EXPECT_EQ(mediation->Count("ShowRewardedAd(vid,shop)"), 1);
  r.OnAdHiddenEvent.Invoke("vid", ScriptedMediation::Ad("vid"));
  // Lets the close without a reward be decided now, so that its "cancel" is in the list before the
  // list is cleared.
  RunSeconds(1);
  // ...but a later failed one reports the placement asked for, not that of the show before.
  events.lines.clear();
  mediation->rewardedReady = false;
  p.ShowVideo("level_end");
  Frame();
  EXPECT_EQ(events.Joined(), "fail(level_end)");
  EXPECT_EQ(p.lastVideoPlacement, "shop") << "only a show that reached the SDK sets it";
  EXPECT_EQ(mediation->Count("ShowRewardedAd(vid,level_end)"), 0);
  // A display failure reports the placement of the show and loads again.
  events.lines.clear();
  mediation->rewardedReady = true;
  p.ShowVideo("revive");
  // The reward comes before the display failure, so the checks below show that the failure drops
  // it: there is one "fail" and no "success", and wasRewarded is false again for the next show.
  r.OnAdReceivedRewardEvent.Invoke("vid", {"coins", 1}, ScriptedMediation::Ad("vid"));
  const int loads = mediation->Count("LoadRewardedAd(vid)");
  r.OnAdDisplayFailedEvent.Invoke("vid", {-1, "broken"}, ScriptedMediation::Ad("vid"));
  // No frame is run before this check: unlike the failure with nothing loaded, this one is raised
  // inside the SDK's callback.
  EXPECT_EQ(events.Joined(), "fail(revive)");
  EXPECT_FALSE(p.wasRewarded);
  EXPECT_FALSE(p.IsVideoShowed());
  EXPECT_EQ(mediation->Count("LoadRewardedAd(vid)"), loads + 1);
}

TEST_F(ProviderTest, InterstitialsWithAutomaticLoadingOffWaitForTheFirstRequestOnly) {
  struct Case {
    bool manual;
    int loadsAtStart, loadsAfterStartCaching;
  };
  // With manual loading the first load waits for StartCachingInterstitial, so the counts are 0 and
  // then 1. With automatic loading the start has already loaded one and the request must not add
  // another, so they are 1 and 1.
  for (const Case c : {Case{true, 0, 1}, Case{false, 1, 1}}) {
    SCOPED_TRACE(c.manual ? "manual" : "automatic");
    // The test framework calls SetUp once per test, so each round rebuilds the fixture by hand.
    // The framework's own TearDown then ends the last round.
    TearDown();
    SetUp();
    StartAds({{"manual_interstitial_caching", c.manual ? "TRUE" : "FALSE"}});
    auto& p = *Provider();
    Record(p);
    EXPECT_EQ(p.autoInterstitialCaching, !c.manual);
    EXPECT_EQ(mediation->Count("LoadInterstitial(int)"), c.loadsAtStart);
    HC::QXSDK::StartCachingInterstitial();
    EXPECT_EQ(mediation->Count("LoadInterstitial(int)"), c.loadsAfterStartCaching);
    // Nothing loaded: the show does nothing and says nothing.
    events.lines.clear();
    mediation->interstitialReady = false;
    p.ShowAdWithLocation("level_end");
    // A rewarded show with nothing loaded reports its failure at the end of a frame, so one is run
    // here to prove that an interstitial stays silent even then.
    Frame();
    EXPECT_EQ(mediation->Count("ShowInterstitial(int,level_end)"), 0);
    EXPECT_TRUE(events.lines.empty()) << events.Joined();
    // A show, its display and its close: the next one is loaded at once in both modes.
    mediation->interstitialReady = true;
    p.ShowAdWithLocation("level_end");
    EXPECT_TRUE(p.isAdShow);
    mediation->Interstitial.OnAdDisplayedEvent.Invoke("int", ScriptedMediation::Ad("int"));
    mediation->Interstitial.OnAdHiddenEvent.Invoke("int", ScriptedMediation::Ad("int"));
    EXPECT_FALSE(p.isAdShow);
    EXPECT_EQ(events.Joined(), "iDisplay(level_end) end iRequest");
    EXPECT_EQ(mediation->Count("LoadInterstitial(int)"), c.loadsAfterStartCaching + 1);
    // A display failure too.
    events.lines.clear();
    p.ShowAdWithLocation("pause");
    mediation->Interstitial.OnAdDisplayFailedEvent.Invoke("int", {-1, "x"}, ScriptedMediation::Ad("int"));
    // The failure gives "adFail" in place of "iDisplay" and "end"; the request event follows as it
    // does after a normal close.
    EXPECT_EQ(events.Joined(), "adFail iRequest");
  }
}

TEST_F(ProviderTest, BannerShowHideAndClick) {
  StartAds();
  auto& p = *Provider();
  Record(p);
  p.ShowBanner();
  p.HideBanner();
  mediation->Banner.OnAdClickedEvent.Invoke("ban", ScriptedMediation::Ad("ban"));
  // Adds no line to the list: a banner that fails to load raises none of the recorded events.
  mediation->Banner.OnAdLoadFailedEvent.Invoke("ban", {204, "No Fill"});
  EXPECT_EQ(events.Joined(), "bannerShow bannerHide bannerClick(ban)");
  EXPECT_EQ(mediation->Count("ShowBanner(ban)"), 1);
  EXPECT_EQ(mediation->Count("HideBanner(ban)"), 1);
}

TEST_F(ProviderTest, EveryImpressionIsReportedAndAddsToTheLifetimeRevenueUnlessSwitchedOff) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "switched off" : "on");
    TearDown();
    SetUp();
    StartAds(disabled ? Plist{{"QXSDK_DISABLE_SENDING_IMPRESSION_DATA_IS", "TRUE"}} : Plist{});
    auto& p = *Provider();
    auto* tracker = p.impressionTracker.Get();
    ASSERT_NE(tracker, nullptr);
    const double start = tracker->tracker.lifetimeRevenue;  // kept from the first round
    std::string error;
    // The events file outlives the round too, so the number of events already in it is noted first
    // and that many are dropped from the front later.
    const auto earlier =
        standins::AnalyticsStandIn::ReadEvents(standins::AnalyticsStandIn::EventsFile(), error).size();
    auto info = ScriptedMediation::Ad("vid", 0.25);
    info.placement = "double_coins";
    mediation->Rewarded.OnAdRevenuePaidEvent.Invoke("vid", info);
    mediation->Banner.OnAdRevenuePaidEvent.Invoke("ban", ScriptedMediation::Ad("ban", 0.05));
    mediation->OnRewardedInterstitialAdRevenuePaidEvent.Invoke("ri", ScriptedMediation::Ad("ri", 0.01));
    // The three impressions add 0.25 + 0.05 + 0.01 = 0.31, so the one raised outside the rewarded
    // and banner formats has to be counted as well.
    EXPECT_NEAR(tracker->tracker.lifetimeRevenue - start, disabled ? 0 : 0.31, 1e-9);
    Frame();
    auto logged = standins::AnalyticsStandIn::ReadEvents(standins::AnalyticsStandIn::EventsFile(), error);
    logged.erase(logged.begin(), logged.begin() + static_cast<std::ptrdiff_t>(earlier));
    std::vector<std::string> names;
    const nlohmann::json* first = nullptr;
    for (const auto& e : logged)
      if (e.name == "ad_impression" || e.name == "custom_ad_impression") {
        names.push_back(e.name);
        // Points into logged, so that vector must not change from here on; the erase is already
        // done.
        if (!first) first = &e.parameters;
      }
    EXPECT_EQ(names.size(), 6u) << "two events per impression, also when the revenue is not counted";
    ASSERT_NE(first, nullptr);
    const std::string dump = first->dump();
    for (const char* part : {"ad_platform", "appLovinMAX", "ad_source", "Unity Ads", "ad_format",
                             "double_coins", "ad_unit_name", "vid", "currency", "USD", "value"})
      EXPECT_NE(dump.find(part), std::string::npos) << part << " in " << dump;
    // The first impression of 0.25 alone exceeds 0.2. When the revenue is switched off the total
    // does not move, so the event must be missing although the impressions themselves are logged.
    const bool thresholdLogged = std::any_of(logged.begin(), logged.end(),
                                             [](const auto& e) { return e.name == "ad_revenue_over_0_2"; });
    EXPECT_EQ(thresholdLogged, !disabled);
  }
}

}  // namespace
}  // namespace ads_test
