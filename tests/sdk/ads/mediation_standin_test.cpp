// The desktop mediation SDK: fills decided by the seeded generator on the engine's clock, full-screen ads
// on screen with their countdown and what the viewer does, the banner strip, its play option, and the
// whole chain from the facade's show to its events over the stand-in.
#include "AdsTestFixture.h"

#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "platform/standins/ads/AdsOnScreen.h"

namespace ads_test {
namespace {

using platform::MediationAdInfo;
using platform::MediationError;
using platform::MediationStandIn;
using platform::MediationStandInOptions;

struct Log {
  Recorder r;
  // The handlers keep a pointer to this log, so it must stay in place while events can still
  // arrive. The prefixes r. and i. keep rewarded and interstitial events apart in the one list.
  void Attach(MediationStandIn& m) {
    for (auto* f : {&m.Rewarded, &m.Interstitial}) {
      const std::string k = f == &m.Rewarded ? "r." : "i.";
      f->OnAdLoadedEvent.Add([this, k](const std::string&, const MediationAdInfo&) { r.Add(k + "loaded"); });
      f->OnAdLoadFailedEvent.Add(
          [this, k](const std::string&, const MediationError&) { r.Add(k + "noFill"); });
      f->OnAdDisplayedEvent.Add(
          [this, k](const std::string&, const MediationAdInfo& a) { r.Add(k + "displayed@" + a.placement); });
      f->OnAdRevenuePaidEvent.Add([this, k](const std::string&, const MediationAdInfo& a) {
        // A revenue outside the range between 0 and 0.1 gets a different word, so it fails the
        // comparison of the whole event line.
        r.Add(a.revenue > 0 && a.revenue < 0.1 ? k + "revenue" : k + "implausibleRevenue");
      });
      f->OnAdReceivedRewardEvent.Add([this, k](const std::string&, const platform::MediationReward&,
                                               const MediationAdInfo&) { r.Add(k + "reward"); });
      f->OnAdHiddenEvent.Add([this, k](const std::string&, const MediationAdInfo&) { r.Add(k + "hidden"); });
      f->OnAdDisplayFailedEvent.Add([this, k](const std::string&, const MediationError&,
                                              const MediationAdInfo&) { r.Add(k + "displayFailed"); });
    }
  }
};

std::string Fills(std::uint32_t seed, double rate) {
  test_support::TestRuntime rt;
  MediationStandIn m({.loadSeconds = 0.5, .rewardedFillRate = rate, .seed = seed});
  m.InitializeSdk();
  rt.RunSeconds(1);
  std::string fills;
  m.Rewarded.OnAdLoadedEvent.Add([&](const std::string&, const MediationAdInfo&) { fills += '1'; });
  m.Rewarded.OnAdLoadFailedEvent.Add([&](const std::string&, const MediationError&) { fills += '0'; });
  for (int i = 0; i < 16; ++i) {
    m.LoadRewardedAd("vid");
    // The load takes 0.5 s: after 0.4 s the answer must still be out, and after 0.6 s it is in.
    // Since the length is checked against i in each round, a missing or doubled answer is noticed
    // in the next one.
    rt.RunSeconds(0.4);
    EXPECT_EQ(fills.size(), static_cast<std::size_t>(i)) << "the answer takes the load time";
    rt.RunSeconds(0.2);
  }
  return fills;
}

TEST(MediationStandIn, FillsFollowTheRateAndTheSeedOnTheEngineClock) {
  const std::string a = Fills(7, 0.5);
  EXPECT_EQ(a, Fills(7, 0.5)) << "the same seed, the same fills";
  // At a rate of 0.5 both outcomes have to occur, otherwise the equality above could hold for a
  // generator that always gives the same answer.
  EXPECT_NE(a.find('0'), std::string::npos);
  EXPECT_NE(a.find('1'), std::string::npos);
  EXPECT_EQ(Fills(7, 0), std::string(16, '0'));
  EXPECT_EQ(Fills(7, 1), std::string(16, '1'));
}

TEST(MediationStandIn, AFullScreenAdCountsDownAndRewardsOnlyAVideoWatchedToItsEnd) {
  struct Case {
    const char* name;
    double closeAfter;
    const char* kind;
    const char* events;
  };
  // The countdown lasts 2 s. Closing at 2.5 s comes after it and brings the reward, closing at 1 s
  // does not, and -1 leaves the ad open until the test closes it, with the reward already earned.
  // An interstitial has the same countdown but no reward.
  const Case cases[] = {
      {"watched", 2.5, "rewarded", "r.loaded r.displayed@shop r.revenue r.reward r.hidden"},
      {"closed early", 1, "rewarded", "r.loaded r.displayed@shop r.revenue r.hidden"},
      {"closed by the button", -1, "rewarded", "r.loaded r.displayed@shop r.revenue r.reward r.hidden"},
      {"interstitial", 2.5, "interstitial", "i.loaded i.displayed@shop i.revenue i.hidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TestRuntime rt;
    MediationStandIn m({.loadSeconds = 0.2, .videoSeconds = 2, .closeAfterSeconds = c.closeAfter});
    Log log;
    log.Attach(m);
    m.InitializeSdk();
    EXPECT_FALSE(m.IsInitialized());
    // Initialising takes time on the engine clock, so it is unfinished right after the call and
    // done 0.6 s later.
    rt.RunSeconds(0.6);
    ASSERT_TRUE(m.IsInitialized());
    const bool rewarded = std::string(c.kind) == "rewarded";
    rewarded ? m.LoadRewardedAd("u") : m.LoadInterstitial("u");
    rt.RunSeconds(0.3);
    rewarded ? m.ShowRewardedAd("u", "shop") : m.ShowInterstitial("u", "shop");
    // Checked before another frame runs, so the show itself must use up the loaded ad, not its
    // later close.
    EXPECT_FALSE(rewarded ? m.IsRewardedAdReady("u") : m.IsInterstitialReady("u")) << "used up by the show";
    rt.RunSeconds(0.5);
    auto screen = m.OnScreen();
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0].kind, c.kind);
    EXPECT_EQ(screen[0].placement, "shop");
    EXPECT_NEAR(screen[0].countdownEndsAt - screen[0].openedAt, 2, 1e-9);
    // With the 0.5 s above this makes 3.5 s since the show, past both the countdown and the
    // automatic close at 2.5 s.
    rt.RunSeconds(3);
    if (c.closeAfter < 0) {
      EXPECT_EQ(m.OnScreen().size(), 1u) << "stays until the close button";
      EXPECT_TRUE(m.Close(c.kind));
    }
    EXPECT_TRUE(m.OnScreen().empty());
    EXPECT_EQ(log.r.Joined(), c.events);
    EXPECT_TRUE(rt.console.Contains("[mediation] "));
  }
}

TEST(MediationStandIn, ShowsWithNothingLoadedFailToDisplayAndTheBannerStripShowsWhenFilled) {
  test_support::TestRuntime rt;
  MediationStandIn m({.loadSeconds = 0.2});
  Log log;
  log.Attach(m);
  int bannerRevenue = 0, bannerClicks = 0;
  m.Banner.OnAdRevenuePaidEvent.Add([&](const std::string&, const MediationAdInfo&) { ++bannerRevenue; });
  m.Banner.OnAdClickedEvent.Add([&](const std::string&, const MediationAdInfo&) { ++bannerClicks; });
  m.InitializeSdk();
  rt.RunSeconds(0.6);
  m.ShowInterstitial("u", "menu");
  rt.RunSeconds(0.3);
  EXPECT_EQ(log.r.Joined(), "i.displayFailed");
  m.CreateBanner("b", platform::BannerPosition::BottomCenter);
  // Creating the banner does not put it on screen; it appears after ShowBanner, once the 0.2 s
  // load has filled it.
  EXPECT_TRUE(m.OnScreen().empty()) << "created hidden";
  m.ShowBanner("b");
  rt.RunSeconds(0.3);
  ASSERT_EQ(m.OnScreen().size(), 1u);
  EXPECT_EQ(m.OnScreen()[0].kind, "banner");
  EXPECT_EQ(bannerRevenue, 1);
  EXPECT_TRUE(m.Click("banner"));
  EXPECT_EQ(bannerClicks, 1);
  m.HideBanner("b");
  EXPECT_TRUE(m.OnScreen().empty());
  // The debugger appears in the same screen list as the ads and is closed by its kind in the same
  // way.
  m.ShowMediationDebugger();
  EXPECT_EQ(m.OnScreen().back().kind, "debugger");
  EXPECT_TRUE(m.Close("debugger"));
}

TEST(MediationStandIn, PlayOptionText) {
  struct Case {
    const char* text;
    bool ok;
    double interstitialFill, rewardedFill, closeAfter, video;
  };
  // The key fill sets both rates, and a later rewarded-fill changes just the rewarded one. With
  // watch a 3 s video closes at 4 s, a second after its end; with close-early a 4 s video closes
  // halfway, at 2 s. Refused are a rate above 1, a negative load time, a fractional seed, an
  // unknown key and a key without a value.
  const Case cases[] = {
      {"fill=0.5", true, 0.5, 0.5, 6, 5},
      {"fill=1;rewarded-fill=0;load=2;video=3;watch", true, 1, 0, 4, 3},
      {"video=4;close-early", true, 1, 1, 2, 4},
      {"close-after=2.5;seed=9", true, 1, 1, 2.5, 5},
      {"fill=2", false, 0, 0, 0, 0},
      {"load=-1", false, 0, 0, 0, 0},
      {"seed=1.5", false, 0, 0, 0, 0},
      {"speed=3", false, 0, 0, 0, 0},
      {"fill", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MediationStandInOptions o;
    std::string error;
    EXPECT_EQ(platform::MediationSdk::ParseOptions(c.text, o, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find("--mediation"), std::string::npos);
      EXPECT_DOUBLE_EQ(o.interstitialFillRate, 1) << "a refused text changes nothing";
      continue;
    }
    EXPECT_DOUBLE_EQ(o.interstitialFillRate, c.interstitialFill);
    EXPECT_DOUBLE_EQ(o.rewardedFillRate, c.rewardedFill);
    EXPECT_DOUBLE_EQ(o.closeAfterSeconds, c.closeAfter);
    EXPECT_DOUBLE_EQ(o.videoSeconds, c.video);
  }
}

// The facade's show, the mechanism, the provider and the stand-in together.
class WholeChain : public SdkFixture {
 protected:
  void SetUp() override {
    SdkFixture::SetUp();
    Tarvik::HyperCasual::RegisterAdsComponents();
    platform::MediationSdk::Configure({.loadSeconds = 0.5, .videoSeconds = 2, .closeAfterSeconds = 2.5});
    platform::MediationSdk::Replace(nullptr);
  }
  void TearDown() override {
    SdkFixture::TearDown();
    platform::MediationSdk::Configure({});
    HC::StopAdsStandIns();
  }
};

TEST_F(WholeChain, ARewardedVideoWatchedToItsEndRewardsThePlayer) {
  auto config = BaseConfig();
  config["applovin_video_id"] = "vid";
  WriteConfig(config);
  Start();
  DecideAnalytics(ConsentStatus::Granted);
  Counter success(QXSDK::VideoSuccessEvent), cancel(QXSDK::VideoCancelEvent),
      display(QXSDK::VideoDisplayEvent);
  RunUntil([] { return QXSDK::IsRewardedReady("revive"); }, 10);
  ASSERT_TRUE(QXSDK::IsRewardedReady("revive"));
  QXSDK::ShowRewarded("revive");
  EXPECT_TRUE(QXSDK::IsRewardedShowed());
  // The ad closes itself 2.5 s after the show, so by 3.5 s its display, reward and close have all
  // reached the facade.
  RunSeconds(3.5);
  EXPECT_EQ(display.count, 1);
  EXPECT_EQ(success.count, 1);
  EXPECT_EQ(cancel.count, 0);
  EXPECT_FALSE(QXSDK::IsRewardedShowed());
  const auto names = EventNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "ad_impression"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "ad_video"), names.end());
  RunUntil([] { return QXSDK::IsRewardedReady("revive"); }, 5);
  EXPECT_TRUE(QXSDK::IsRewardedReady("revive")) << "the next one was loaded";
}

TEST_F(WholeChain, ScriptedRequestsAskTheFacadeAndTheWindowSeesTheAd) {
  auto config = BaseConfig();
  config["applovin_interstitial_id"] = "int";
  WriteConfig(config);
  std::vector<HC::AdRequest> requests;
  std::string error;
  ASSERT_TRUE(HC::ParseAdRequests("3:interstitial:level_end,0.5:cache-interstitial", requests, error))
      << error;
  ASSERT_EQ(requests.size(), 2u);
  // The text names the request at 3 s first, yet the one at 0.5 s leads the result, so the parser
  // sorts by time.
  EXPECT_EQ(requests[0].action, "cache-interstitial") << "in the order of their times";
  EXPECT_EQ(requests[1].placement, "level_end");
  // A full-screen request that names no placement is shown at its kind's default one.
  ASSERT_TRUE(HC::ParseAdRequests("1:rewarded,2:interstitial:,3:banner", requests, error)) << error;
  // The result is replaced, not extended: an entry left from the first parse, at 0.5 s, would
  // still stand in front. An empty placement after the colon counts as none, and a banner gets no
  // default.
  EXPECT_EQ(requests[0].placement, "DefaultRewardedVideo");
  EXPECT_EQ(requests[1].placement, "DefaultInterstitial");
  EXPECT_EQ(requests[2].placement, "");
  // In turn: no action, a time that is not a number, a negative time, an unknown action, and empty
  // entries after a valid one.
  for (const char* bad : {"3", "x:rewarded", "-1:banner", "2:explode", "2:rewarded:a,,"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(HC::ParseAdRequests(bad, requests, error));
    EXPECT_NE(error.find("--ad-requests"), std::string::npos);
  }
  ASSERT_TRUE(HC::ParseAdRequests("3:interstitial", requests, error));
  HC::SetAdRequestScript(requests);
  // Input is registered only if the runtime lacks it, and then reset so that no key state from an
  // earlier test can close the ad.
  if (!rt->GetSystem<engine::InputSystem>()) engine::RegisterInput(rt.runtime());
  engine::Input::Reset();
  Start();
  HC::StartAdsStandIns();
  DecideAnalytics(ConsentStatus::Granted);
  Counter display(QXSDK::InterstitialDisplayEvent), close(QXSDK::InterstitialCloseEvent);
  // The request comes at 3 s, so at 3.5 s the ad has been up for about half a second, well before
  // its automatic close. The close counted below is therefore the viewer's.
  RunSeconds(3.5);
  EXPECT_TRUE(rt.console.Contains("request interstitial at DefaultInterstitial"));
  EXPECT_TRUE(rt.console.Contains("interstitial drawn full screen at DefaultInterstitial from "))
      << "the mediation's log names the placement the facade was asked for";
  ASSERT_EQ(display.count, 1);
  const auto screen = platform::standins::AdsOnScreen();
  ASSERT_EQ(screen.size(), 1u);
  EXPECT_EQ(screen[0].kind, "interstitial");
  EXPECT_EQ(screen[0].placement, "DefaultInterstitial");
  EXPECT_FALSE(platform::standins::CloseAdOnScreen("rewarded")) << "not on screen";
  // The viewer's Escape (from an input script, say) is the close button.
  engine::Input::FeedKey(engine::KeyCode::Escape, true);
  // Press and release are both fed before a single frame, so the window has to react to the press
  // even though the key is already up.
  engine::Input::FeedKey(engine::KeyCode::Escape, false);
  Frame();
  EXPECT_TRUE(platform::standins::AdsOnScreen().empty());
  EXPECT_EQ(close.count, 1);
  EXPECT_TRUE(rt.console.Contains("interstitial closed"));
  HC::StopAdsStandIns();
}

}  // namespace
}  // namespace ads_test
