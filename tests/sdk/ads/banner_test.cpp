// The banner mechanism: its turns of mediated and cross-promotion banners by interval and refresh time,
// the reuse and replacement of a cross-promotion banner, full-screen ads hiding and restoring it, the
// game hiding it, the remote values and their fall-backs, and the wait for a provider.
#include "AdsTestFixture.h"

#include "framework/crosspromo/Banner.h"

namespace ads_test {
namespace {

// Drives the banner mechanism through the facade and reads its public fields directly, while the
// mediation SDK is scripted and cross-promotion ads come from a queue. A test stocks that queue,
// starts the SDK with remote values from a JSON file and asks for a banner. Engine frames then
// move the refresh timer, and Turns turns its restarts into a short string such as PPCP.
// Full-screen ads end only when a test raises their hidden event by hand.
class BannerTest : public AdsFixture {
 protected:
  // The list is emptied here because one test runs SetUp several times, and made[i] must stay the
  // i-th ad of the current queue.
  void SetUp() override {
    AdsFixture::SetUp();
    made.clear();
  }
  // The SDK with the remote values of `json` fetched.
  void StartWithRemote(const std::string& json) {
    // The remote values are in place before the SDK starts, so the fetch awaited below finds them.
    // A fatal assertion in this helper leaves only the helper; the calling test goes on.
    const auto file = data.Write("remote.json", json);
    standins::RemoteConfigStandIn::Configure({.source = file.string()});
    StartAds();
    HC::FirebaseRemoteConfig::TestMode();
    RunUntil([] { return HC::FirebaseRemoteConfig::FirebaseConfigReady(); }, 5);
    ASSERT_TRUE(HC::FirebaseRemoteConfig::FirebaseConfigReady());
  }
  // Ads are handed out in the order they are stocked, so made[0] belongs to the first
  // cross-promotion turn, made[1] to the next new one. Once the queue is empty, the fixture's
  // factory answers with null.
  void Stock(int count) {
    for (int i = 0; i < count; ++i) made.push_back(QueueAd(AdUnit::Banner, "b" + std::to_string(i)));
  }
  // The time is the mechanism's own timer value for the turn, not the time of the frame in which
  // the change was noticed.
  struct Turn {
    char kind;  // 'C' cross promotion, 'P' provider
    double at;
  };
  // Runs `seconds` and lists each turn that began meanwhile.
  std::vector<Turn> Turns(double seconds) {
    std::vector<Turn> turns;
    auto* b = Banners();
    // A turn already running is remembered and so not listed. With the timer stopped, -1 stands
    // in, and the first start then counts as a turn.
    double last = b->timerRunning ? b->timer : -1;
    const double end = engine::Time::realtimeSinceStartup() + seconds;
    while (engine::Time::realtimeSinceStartup() < end) {
      Frame();
      // A new turn shows as a changed timer value, and exact comparison works because the value is
      // merely copied. Two restarts within one frame would be listed as one.
      if (b->timerRunning && b->timer != last) {
        last = b->timer;
        turns.push_back({b->vopaOnScreen ? 'C' : 'P', b->timer});
      }
    }
    return turns;
  }
  static std::string Kinds(const std::vector<Turn>& turns) {
    std::string s;
    for (const auto& t : turns) s += t.kind;
    return s;
  }
  std::vector<std::shared_ptr<FakeAd>> made;
};

// With an interval of 3 the turns run C P P C P. The first is already on screen when Turns begins,
// so the changes near 20, 40, 60 and 80 s read PPCP; 81 s leaves a second for frames that come
// late.
TEST_F(BannerTest, IntervalThreeRotatesOneCrossPromotionTurnAndTwoMediatedOnes) {
  Stock(3);
  StartWithRemote(R"({"VopaBannerInterval": "3", "BannerRefreshTime": "20"})");
  auto* b = Banners();
  HC::QXSDK::ShowBanner();
  EXPECT_TRUE(b->bannerOnScreen);
  EXPECT_TRUE(b->vopaOnScreen) << "the very first turn is a cross-promotion one";
  EXPECT_EQ(made[0]->shows, 1);
  EXPECT_EQ(mediation->Count("ShowBanner(ban)"), 0);
  const double start = b->timer;
  const auto turns = Turns(81);
  EXPECT_EQ(Kinds(turns), "PPCP");
  ASSERT_EQ(turns.size(), 4u);
  const double frame = 1.0 / 60;
  // Each turn is measured from the one before, so lateness of up to two frames (about 0.033 s) is
  // allowed per turn and does not add up.
  for (std::size_t i = 0; i < turns.size(); ++i)
    EXPECT_NEAR(turns[i].at - (i ? turns[i - 1].at : start), 20, 2 * frame) << "turn " << i;
  EXPECT_TRUE(made[0]->destroyed) << "on screen past the refresh time: not reused";
  EXPECT_EQ(made[1]->shows, 1) << "the third turn took a new one";
  EXPECT_EQ(mediation->Count("ShowBanner(ban)"), 3);
  // The first turn and the four listed ones make five.
  EXPECT_EQ(b->count, 5);
}

// At 5 s a turn, 15.5 s brings reloads near 5, 10 and 15 s but not the one at 20. With the opening
// turn that uses exactly the four stocked ads.
TEST_F(BannerTest, IntervalOneShowsANewCrossPromotionBannerAtEveryReload) {
  Stock(4);
  StartWithRemote(R"({"VopaBannerInterval": "1", "BannerRefreshTime": "5"})");
  Counter displayed(HC::QXSDK::BannerDisplayEvent);
  HC::QXSDK::ShowBanner();
  // FakeAd::Show only counts, so the test raises Shown itself, as the native side would.
  made[0]->Shown.Invoke();
  EXPECT_EQ(displayed.count, 1) << "a cross-promotion banner's show is the facade's banner display";
  EXPECT_EQ(Kinds(Turns(15.5)), "CCC");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(made[i]->destroyed) << i;
    EXPECT_EQ(made[i]->shows, 1) << i;
  }
  EXPECT_EQ(made[3]->shows, 1);
  EXPECT_EQ(mediation->Count("ShowBanner(ban)"), 0) << "the mediated banner never shows";
  // The provider's banner appearing on its own during a cross-promotion turn is hidden again.
  const int hides = mediation->Count("HideBanner(ban)");
  Provider()->BannerShowEvent.Invoke();
  EXPECT_EQ(mediation->Count("HideBanner(ban)"), hides + 1);
  // Asked to show by anyone during the turn, the mediated banner is hidden after the SDK showed it.
  Provider()->ShowBanner();
  // The size is checked before the last two entries are read. Their order matters: the hide has to
  // follow the show to leave the mediated banner off screen.
  ASSERT_GE(mediation->calls.size(), 2u);
  EXPECT_EQ(mediation->calls[mediation->calls.size() - 2].what, "ShowBanner(ban)");
  EXPECT_EQ(mediation->calls.back().what, "HideBanner(ban)");
}

TEST_F(BannerTest, RemoteValuesAndTheirFallBacks) {
  struct Case {
    const char* json;
    double refresh;
    int interval;
    const char* warning;
  };
  // The two values fall back separately: an unreadable refresh time becomes 20 while the interval
  // stays 2, and an unreadable interval becomes 0 while the refresh time stays 7.5. A refresh time
  // of 0 also gives 20, without an expected warning.
  const Case cases[] = {
      {R"({})", 20, 0, nullptr},
      {R"({"BannerRefreshTime": "0", "VopaBannerInterval": "2"})", 20, 2, nullptr},
      {R"({"BannerRefreshTime": "7.5", "VopaBannerInterval": "2"})", 7.5, 2, nullptr},
      {R"({"BannerRefreshTime": "soon", "VopaBannerInterval": "2"})", 20, 2,
       "vopa banner time refresh parse error: "},
      {R"({"BannerRefreshTime": "7.5", "VopaBannerInterval": "often"})", 7.5, 0,
       "vopa banner configuration could not be parsed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // The framework has already run SetUp once, so each case first tears that run down and builds
    // a new one; the framework's own TearDown ends the last.
    TearDown();
    SetUp();
    StartWithRemote(c.json);
    // Clearing the log after the start means that a warning found below was written by the show
    // itself.
    rt.console.Clear();
    HC::QXSDK::ShowBanner();
    auto* b = Banners();
    EXPECT_DOUBLE_EQ(b->refreshTimer, c.refresh);
    EXPECT_EQ(b->interval, c.interval);
    EXPECT_TRUE(b->bannerOnScreen) << "the banner shows whatever the values";
    if (c.warning) {
      EXPECT_TRUE(rt.console.Contains(c.warning));
    }
  }
}

TEST_F(BannerTest, WithoutAnIntervalTheMediatedBannerIsNeverReloaded) {
  StartWithRemote(R"({"BannerRefreshTime": "5"})");
  HC::QXSDK::ShowBanner();
  // A running 5 s timer would restart about six times in 30 s, so the empty string shows that it
  // never ran.
  EXPECT_EQ(Kinds(Turns(30)), "");
  EXPECT_EQ(mediation->Count("ShowBanner(ban)"), 1);
  EXPECT_EQ(CpRequests(AdUnit::Banner), 0);
}

TEST_F(BannerTest, FullScreenAdsHideTheBannerAndBringItBackUnlessTheGameHidItMeanwhile) {
  Stock(2);
  StartWithRemote(R"({"VopaBannerInterval": "1", "BannerRefreshTime": "20"})");
  auto* b = Banners();
  mediation->interstitialReady = mediation->rewardedReady = true;
  HC::QXSDK::ShowBanner();
  // Five of the twenty seconds are used up, so the interstitial cuts the turn short and the same
  // ad may return.
  RunSeconds(5);
  // An interstitial: hidden, the timer stopped, the cut-short cross-promotion banner kept.
  HC::QXSDK::ShowInterstitial("level_end");
  EXPECT_FALSE(b->bannerOnScreen);
  EXPECT_FALSE(b->timerRunning);
  EXPECT_TRUE(b->interstitialOnScreen);
  EXPECT_EQ(made[0]->hides, 1);
  EXPECT_FALSE(made[0]->destroyed);
  HC::QXSDK::ShowBanner();
  EXPECT_FALSE(b->bannerOnScreen) << "not while a full-screen ad is on screen";
  mediation->Interstitial.OnAdHiddenEvent.Invoke("int", ScriptedMediation::Ad("int"));
  EXPECT_TRUE(b->bannerOnScreen) << "back after the close";
  EXPECT_EQ(made[0]->shows, 2) << "the same banner, its turns having been short";
  // A rewarded video closed with the reward: back again.
  HC::QXSDK::ShowRewarded("revive");
  EXPECT_FALSE(b->bannerOnScreen);
  mediation->Rewarded.OnAdReceivedRewardEvent.Invoke("vid", {"coins", 1}, ScriptedMediation::Ad("vid"));
  mediation->Rewarded.OnAdHiddenEvent.Invoke("vid", ScriptedMediation::Ad("vid"));
  // The interstitial's close is checked at once, but after a rewarded video the banner is given
  // 0.6 s to return.
  RunSeconds(0.6);
  EXPECT_TRUE(b->bannerOnScreen);
  // The game hides the banner during an interstitial: it stays hidden afterwards.
  HC::QXSDK::ShowInterstitial("level_end");
  HC::QXSDK::HideBanner();
  mediation->Interstitial.OnAdHiddenEvent.Invoke("int", ScriptedMediation::Ad("int"));
  EXPECT_FALSE(b->bannerOnScreen);
  EXPECT_FALSE(b->bannerShouldBeShowed);
  // The 25 s outlast the 20 s refresh time, so a timer left running would show up as a turn.
  EXPECT_EQ(Kinds(Turns(25)), "") << "and no refresh brings it back";
}

TEST_F(BannerTest, ABannerAskedForBeforeTheProviderExistsWaitsForIt) {
  StartWithRemote(R"({})");
  auto* b = Banners();
  auto* provider = Provider();
  // Taking the provider away after the start recreates the wait for it; the saved pointer is
  // handed back later.
  b->SetAdsProvider(nullptr);
  HC::QXSDK::ShowBanner();
  EXPECT_TRUE(b->bannerQueued);
  RunSeconds(2.5);
  EXPECT_EQ(mediation->Count("ShowBanner(ban)"), 0);
  b->SetAdsProvider(provider);
  RunSeconds(1.05);
  EXPECT_EQ(mediation->Count("ShowBanner(ban)"), 1) << "checked once a second";
  EXPECT_FALSE(b->bannerQueued);
}

TEST_F(BannerTest, ABannerTheNativeViewReplacedIsNotShownAgain) {
  namespace jni = platform::android;
  std::vector<std::string> nativeShows;
  // This test uses the real Banner class over a scripted Java class. The handler writes to
  // nativeShows by reference, so that vector is declared before the class and outlives it.
  jni::JavaClassDef view;
  view.Static("ShowBanner", [&](std::string id, std::string, std::string) { nativeShows.push_back(id); })
      .Static("HideBanner", [] {})
      .Static("UnloadBanner", [] {});
  jni::ScopedJavaClass scoped(std::string(Norvel::CrossPromo::Banner::kJavaClass), std::move(view));
  std::vector<std::shared_ptr<Norvel::CrossPromo::Banner>> banners;
  for (const char* id : {"a", "b"}) {
    banners.push_back(std::make_shared<Norvel::CrossPromo::Banner>(id, "host.html", "content.png",
                                                                   Norvel::CrossPromo::DisplayedAdInfo{}));
    cpAds[AdUnit::Banner].push_back(banners.back());
  }
  StartWithRemote(R"({"VopaBannerInterval": "1", "BannerRefreshTime": "20"})");
  mediation->interstitialReady = true;
  HC::QXSDK::ShowBanner();
  RunSeconds(2);
  HC::QXSDK::ShowInterstitial("level_end");  // cuts the turn short: "a" is kept for the next one
  banners[0]->MarkDestroyed();               // meanwhile the native view put another banner in its place
  rt.console.Clear();
  mediation->Interstitial.OnAdHiddenEvent.Invoke("int", ScriptedMediation::Ad("int"));
  // The first show gives a, the close of the interstitial gives b. Showing the kept banner again
  // would put a second a in the list.
  EXPECT_EQ(nativeShows, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(rt.console.Contains("disposed")) << "the used-up banner was not shown again";
  EXPECT_EQ(Banners()->currentlyDisplayedCrossPromoBanner, banners[1]);
}

TEST_F(BannerTest, ABannerAskedForBeforeTheAdsStartIsIgnored) {
  // Consent is left undecided, so initialisation cannot complete. The request is then dropped, not
  // queued as it is when only the provider is absent.
  Start();
  ASSERT_FALSE(HC::QXSDK::InitializationComplete());
  HC::QXSDK::ShowBanner();
  EXPECT_FALSE(Banners()->bannerShouldBeShowed);
  EXPECT_FALSE(Banners()->bannerQueued);
}

}  // namespace
}  // namespace ads_test
