// The rewarded mechanism: alternation by the interval, cross promotion as the fallback, the reward of a
// cross-promotion ad decided when it closes, its immediate replacement, and failures.
#include "AdsTestFixture.h"

#include "platform_http/LocalHttpServer.h"

#include <thread>

namespace ads_test {
namespace {

namespace jni = platform::android;
using Norvel::CrossPromo::Rewarded;

// The tests play both sides of a show. For the provider's video they raise the mediation SDK's
// callbacks; for a cross-promotion ad they call OnAdExecuted and then HideWithResult in place of
// the native view, and run a Frame to get the outcome.
class RewardedTest : public AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    // Needed because a test with several rounds calls TearDown and SetUp itself, and the same
    // fixture object lives through them.
    nativeShows.clear();
    events.lines.clear();
    // The native rewarded web view: records what it is asked to show.
    jni::JavaClassDef view;
    // Keeps only the id and reports nothing back, so a shown ad stays open until the test gives
    // its result.
    view.Static("ShowRewarded", [this](std::string id, std::string, std::string, jni::AndroidJavaObject) {
      nativeShows.push_back(id);
    });
    view_.emplace(std::string(Rewarded::kJavaClass), std::move(view));
  }
  void TearDown() override {
    // Released before the base fixture goes, the reverse of the order in SetUp.
    view_.reset();
    AdsFixture::TearDown();
  }
  // Queue before StartAds when an ad is expected at the start, because the mechanism takes its
  // first one then. Further ads serve as replacements, in the order they were queued.
  std::shared_ptr<Rewarded> QueueRewarded(const std::string& id) {
    auto ad =
        std::make_shared<Rewarded>(id, "host.html", "content.mp4", Norvel::CrossPromo::DisplayedAdInfo{});
    cpAds[AdUnit::Rewarded].push_back(ad);
    return ad;
  }
  // These handlers take no arguments, so a test that checks the placement subscribes to the
  // mechanism instead.
  void RecordFacade() {
    HC::QXSDK::VideoSuccessEvent.Add([this] { events.Add("success"); });
    HC::QXSDK::VideoCancelEvent.Add([this] { events.Add("cancel"); });
    HC::QXSDK::VideoFailEvent.Add([this] { events.Add("fail"); });
    HC::QXSDK::VideoDisplayEvent.Add([this] { events.Add("display"); });
    HC::QXSDK::VideoClickEvent.Add([this] { events.Add("click"); });
  }
  // Plays the open ad to its close: the provider's through the mediation SDK, the cross-promotion one
  // through its native view.
  void CloseProviderVideo(bool rewarded) {
    auto& r = mediation->Rewarded;
    r.OnAdDisplayedEvent.Invoke("vid", ScriptedMediation::Ad("vid"));
    if (rewarded) r.OnAdReceivedRewardEvent.Invoke("vid", {"coins", 1}, ScriptedMediation::Ad("vid"));
    r.OnAdHiddenEvent.Invoke("vid", ScriptedMediation::Ad("vid"));
    // Longer than the half second a late reward is waited for, so the outcome is decided for both
    // values of rewarded.
    RunSeconds(0.6);
  }
  std::vector<std::string> nativeShows;
  Recorder events;
  std::optional<jni::ScopedJavaClass> view_;
};

TEST_F(RewardedTest, IntervalTwoAlternatesProviderAndCrossPromotionWhichIsReplacedAtOnce) {
  std::vector<std::shared_ptr<Rewarded>> ads;
  // Only two of the four are shown; the others make sure that a replacement can be loaded after
  // each close.
  for (int i = 0; i < 4; ++i) ads.push_back(QueueRewarded("cp" + std::to_string(i)));
  StartAds({{"VopaRewardedInterval", "2"}});
  RecordFacade();
  auto* m = RewardedAds();
  ASSERT_EQ(m->cpRewarded, ads[0]) << "loaded at start";
  mediation->rewardedReady = true;
  std::string order;
  for (int n = 0; n < 4; ++n) {
    // Whichever count moves tells who served the show. If neither does, no letter is added and the
    // comparison with "PCPC" fails.
    const auto before = nativeShows.size();
    const int providerShows = mediation->Count("ShowRewardedAd(vid,revive)");
    HC::QXSDK::ShowRewarded("revive");
    if (mediation->Count("ShowRewardedAd(vid,revive)") > providerShows) {
      order += 'P';
      CloseProviderVideo(true);
    } else if (nativeShows.size() > before) {
      order += 'C';
      // The test holds its own pointer, because cpRewarded refers to another ad after the coming
      // frame.
      auto shown = m->cpRewarded;
      shown->OnAdExecuted(true);
      shown->HideWithResult(true);
      Frame();
      EXPECT_NE(m->cpRewarded, shown) << "replaced at once";
      EXPECT_NE(m->cpRewarded, nullptr);
    }
  }
  EXPECT_EQ(order, "PCPC");
  EXPECT_EQ(events.Joined(), "display success display success display success display success");
  EXPECT_EQ(nativeShows, (std::vector<std::string>{"cp0", "cp1"}));
}

TEST_F(RewardedTest, ACrossPromotionAdDecidesTheRewardAtTheEndOfTheFrameItClosedIn) {
  struct Case {
    bool grant;
    const char* outcome;
  };
  for (const Case c : {Case{true, "success"}, Case{false, "cancel"}}) {
    SCOPED_TRACE(c.outcome);
    TearDown();
    SetUp();
    auto ad = QueueRewarded("cp");
    QueueRewarded("next");
    // With an interval of 1 the very first show goes to cross promotion.
    StartAds({{"VopaRewardedInterval", "1"}});
    RecordFacade();
    HC::QXSDK::ShowRewarded("shop");
    ASSERT_EQ(nativeShows.size(), 1u);
    ad->OnAdExecuted(true);
    ad->Clicked.Invoke();  // as the view reports a click
    EXPECT_EQ(events.Joined(), "display click");
    ad->HideWithResult(c.grant);
    EXPECT_EQ(events.Joined(), "display click") << "not before the end of the frame";
    Frame();
    EXPECT_EQ(events.Joined(), std::string("display click ") + c.outcome);
    EXPECT_TRUE(ad->isDestroyed());
    EXPECT_EQ(RewardedAds()->cpRewarded->identifier(), "next");
  }
}

// The native view reports from a thread of its own: the decision still comes on the main thread.
TEST_F(RewardedTest, ACloseReportedFromANativeThreadIsDecidedOnTheMainThread) {
  auto ad = QueueRewarded("cp");
  QueueRewarded("next");
  StartAds({{"VopaRewardedInterval", "1"}});
  auto* m = RewardedAds();
  // A default thread id stands for no thread, so it marks a callback that has not run yet.
  std::thread::id displayedOn, decidedOn;
  m->VideoDisplayEvent.Add([&](const std::string&) { displayedOn = std::this_thread::get_id(); });
  m->VideoSuccessEvent.Add([&] { decidedOn = std::this_thread::get_id(); });
  HC::QXSDK::ShowRewarded("shop");
  std::thread native([ad] {
    ad->OnAdExecuted(true);
    ad->HideWithResult(true);
  });
  // Joined before the first Frame, so both reports have been made by the time the main thread gets
  // to handle them.
  native.join();
  EXPECT_EQ(displayedOn, std::thread::id()) << "nothing ran on the native thread";
  EXPECT_EQ(decidedOn, std::thread::id());
  Frame();
  Frame();
  EXPECT_EQ(displayedOn, std::this_thread::get_id());
  EXPECT_EQ(decidedOn, std::this_thread::get_id());
  EXPECT_EQ(m->cpRewarded->identifier(), "next");
}

TEST_F(RewardedTest, AFailedCrossPromotionShowReportsTheRequestsPlacementAndIsReplaced) {
  auto ad = QueueRewarded("cp");
  QueueRewarded("next");
  StartAds({{"VopaRewardedInterval", "1"}});
  auto* m = RewardedAds();
  std::vector<std::string> placements;
  m->VideoFailEvent.Add([&](const std::string& p) { placements.push_back(p); });
  HC::QXSDK::ShowRewarded("chest");
  // The ad could not be shown, so no HideWithResult follows; this report alone has to lead to the
  // failure and the replacement.
  ad->OnAdExecuted(false);
  Frame();
  EXPECT_EQ(placements, std::vector<std::string>{"chest"});
  EXPECT_TRUE(ad->isDestroyed());
  ASSERT_NE(m->cpRewarded, nullptr);
  EXPECT_EQ(m->cpRewarded->identifier(), "next");
}

TEST_F(RewardedTest, AFailureOfTheMechanismIsReportedToAnalyticsAsARewardedOne) {
  testhttp::LocalHttpServer server;
  server.Serve("/generate_204", "", "text/plain");
  server.Start();
  standins::AnalyticsStandIn::SetConsent(true);
  // Points the connectivity check at the local server, so the test needs no outside network.
  StartAds({{"CONNECTIVITY_CHECK_URL", server.Url("/generate_204")}});
  mediation->rewardedReady = false;
  HC::QXSDK::ShowRewarded("menu");  // nothing loaded and no cross promotion: the mechanism fails
  std::string error;
  std::vector<standins::AnalyticsStandIn::Event> fails;
  // Measured on the real clock, since the answer from the server takes real time and not engine
  // frames.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fails.empty() && std::chrono::steady_clock::now() < deadline) {
    Frame();
    // The whole file is read again on each pass, so keeping the earlier finds would count the same
    // event twice.
    fails.clear();
    if (std::filesystem::exists(standins::AnalyticsStandIn::EventsFile()))
      for (auto& e : standins::AnalyticsStandIn::ReadEvents(standins::AnalyticsStandIn::EventsFile(), error))
        if (e.name == "ad_fail") fails.push_back(e);
  }
  server.Stop();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(
      fails[0].parameters.dump(),
      R"([{"key":"ad_type","type":"String","value":"rewarded"},{"key":"ad_location","type":"String","value":"menu"}])");
}

TEST_F(RewardedTest, ReadinessFollowsTheProviderOnceThereIsOneButTheShowStillFallsBack) {
  QueueRewarded("cp");
  // With an interval of 0 the provider comes first and cross promotion only steps in when it has
  // nothing loaded.
  StartAds({{"VopaRewardedInterval", "0"}});
  auto* m = RewardedAds();
  mediation->rewardedReady = false;
  EXPECT_FALSE(HC::QXSDK::IsRewardedReady("p"));
  EXPECT_EQ(CpRequests(AdUnit::Rewarded), 0) << "the query does not consult cross promotion";
  HC::QXSDK::ShowRewarded("p");
  EXPECT_EQ(nativeShows, std::vector<std::string>{"cp"});
  // The show served by cross promotion as a fallback does not count as a normal ad.
  EXPECT_EQ(m->normalAdsCounter, 0);
  EXPECT_FALSE(HC::QXSDK::IsRewardedShowed()) << "the provider's video is what this tells";
  mediation->rewardedReady = true;
  HC::QXSDK::ShowRewarded("p");
  EXPECT_TRUE(HC::QXSDK::IsRewardedShowed());
}

TEST_F(RewardedTest, ACrossPromotionVideoStandingInForAMissingMediatedOneHidesTheBanner) {
  auto ad = QueueRewarded("cp");
  QueueRewarded("next");
  StartAds({{"VopaRewardedInterval", "0"}});
  auto* banner = Banners();
  ASSERT_NE(banner, nullptr);
  HC::QXSDK::ShowBanner();
  ASSERT_TRUE(banner->bannerOnScreen);
  ASSERT_EQ(mediation->Count("ShowBanner(ban)"), 1);
  // Takes the mediated video away, so the show falls back to cross promotion while the banner is
  // on screen.
  mediation->rewardedReady = false;
  HC::QXSDK::ShowRewarded("p");
  ASSERT_EQ(nativeShows, std::vector<std::string>{"cp"});
  ad->OnAdExecuted(true);
  Frame();
  EXPECT_FALSE(banner->bannerOnScreen);
  EXPECT_FALSE(banner->timerRunning) << "no refresh while the video plays";
  // The banner has to be hidden in the SDK too, not just marked as hidden by its own flag.
  EXPECT_EQ(mediation->calls.back().what, "HideBanner(ban)");
  ad->HideWithResult(true);
  Frame();
  Frame();
  EXPECT_TRUE(banner->bannerOnScreen) << "back after the close";
  EXPECT_EQ(mediation->Count("ShowBanner(ban)"), 2);
}

TEST_F(RewardedTest, WithoutAProviderTheDefaultIntervalFailsWithoutAskingCrossPromotion) {
  QueueRewarded("cp");
  // Without a provider readiness depends on the interval: the queued ad is ignored at the default
  // one and makes the answer true at 0.
  Start();  // consent undecided: no provider
  auto* m = RewardedAds();
  ASSERT_NE(m, nullptr);
  std::vector<std::string> placements;
  m->VideoFailEvent.Add([&](const std::string& p) { placements.push_back(p); });
  EXPECT_FALSE(m->IsRewardedReady("p"));
  m->ShowRewarded("menu");
  EXPECT_TRUE(placements.empty());
  // As with the provider, the failure comes at the end of the frame and not inside the call.
  Frame();
  EXPECT_EQ(placements, std::vector<std::string>{"menu"});
  EXPECT_EQ(CpRequests(AdUnit::Rewarded), 0);
  // With an interval of 0 the same call is served by cross promotion.
  m->cpRewardedInterval = 0;
  EXPECT_TRUE(m->IsRewardedReady("p"));
  m->ShowRewarded("menu");
  EXPECT_EQ(nativeShows, std::vector<std::string>{"cp"});
}

}  // namespace
}  // namespace ads_test
