// The interstitial mechanism: the rotation of mediated and cross-promotion interstitials by the interval,
// the fallbacks, failures at the end of the frame, the readiness query, and the interval's updates.
#include "AdsTestFixture.h"

namespace ads_test {
namespace {

// Puts the interstitial mechanism between a scripted mediation SDK and a queue of fake
// cross-promotion ads, and works out from their show counts which source served each request.
// Neither source acts by itself: the tests raise the shown, hidden and failed callbacks, then run
// a frame, because closes and failures are reported only at its end. Cross-promotion ads have to
// be queued before StartAds when the interval is positive, since one is then requested at start.
// The vector made keeps them in the order they are handed out, so made[0] is the first one shown.
class InterstitialTest : public AdsFixture {
 protected:
  // Six requests through the facade, each closed again; 'P' provider, 'C' cross promotion, 'F' failure.
  std::string Rotation(int requests = 6) {
    std::string shown;
    for (int n = 0; n < requests; ++n) {
      // Counts are taken before the request and compared afterwards, so earlier shows of the same
      // ads do not matter.
      const int providerShows = ProviderShows();
      const int fails = failures->count;
      std::vector<int> cpShows;
      for (auto& ad : made) cpShows.push_back(ad->shows);
      HC::QXSDK::ShowInterstitial("level_end");
      Frame();
      // '?' remains if the request had no visible result, and '!' marks two results for one
      // request; neither occurs in an expected rotation.
      char what = '?';
      if (ProviderShows() > providerShows) {
        what = 'P';
        mediation->Interstitial.OnAdHiddenEvent.Invoke("int", ScriptedMediation::Ad("int"));
      }
      for (std::size_t i = 0; i < cpShows.size(); ++i)
        if (made[i]->shows > cpShows[i]) {
          what = what == '?' ? 'C' : '!';
          made[i]->Hidden.Invoke();
        }
      if (failures->count > fails) what = what == '?' ? 'F' : '!';
      shown += what;
      // A second frame lets the close be reported before the next request is made.
      Frame();
    }
    return shown;
  }
  // The text includes the placement, so only shows at level_end are counted.
  int ProviderShows() const { return mediation->Count("ShowInterstitial(int,level_end)"); }
  // Ten is more than the six requests of Rotation can use up, so the queue never decides the
  // outcome.
  void KeepCrossPromotionStocked(int count = 10) {
    for (int i = 0; i < count; ++i) made.push_back(QueueAd(AdUnit::Interstitial, "cp" + std::to_string(i)));
  }
  void SetUp() override {
    AdsFixture::SetUp();
    // The table test below calls SetUp again for each case, so the ads and both counters have to
    // start afresh here.
    made.clear();
    failures.emplace(HC::QXSDK::InterstitialFailEvent);
    closes.emplace(HC::QXSDK::InterstitialCloseEvent);
  }
  std::vector<std::shared_ptr<FakeAd>> made;
  std::optional<Counter> failures, closes;
};

// With interval N above 0, cross promotion is due once N - 1 provider shows have passed: 3 gives
// PPC, 2 gives PC, 1 gives only C. At 0 it merely stands in for a provider that is not ready, and
// at -1 it is not used, so such requests fail. The text "x" is no number and counts as -1.
TEST_F(InterstitialTest, TheIntervalRotatesTheTwoSourcesAndEachStandsInForTheOther) {
  struct Case {
    const char* interval;
    bool providerReady, cpAvailable;
    const char* rotation;
  };
  const Case cases[] = {
      {"-1", true, true, "PPPPPP"},  {"0", true, true, "PPPPPP"},  {"1", true, true, "CCCCCC"},
      {"2", true, true, "PCPCPC"},   {"3", true, true, "PPCPPC"},  {"-1", false, true, "FFFFFF"},
      {"0", false, true, "CCCCCC"},  {"3", false, true, "CCCCCC"}, {"2", true, false, "PPPPPP"},
      {"0", false, false, "FFFFFF"}, {"x", false, true, "FFFFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("interval ") + c.interval + (c.providerReady ? ", provider ready" : "") +
                 (c.cpAvailable ? ", cross promotion available" : ""));
    // The framework has already run SetUp once and will run TearDown once more at the end, so this
    // order keeps the calls paired.
    TearDown();
    SetUp();
    if (c.cpAvailable) KeepCrossPromotionStocked();
    StartAds({{"VopaInterstitialInterval", c.interval}});
    mediation->interstitialReady = c.providerReady;
    EXPECT_EQ(Rotation(), c.rotation);
    // Each request that showed something must be closed exactly once; the + 6 relies on rotations
    // of six letters.
    EXPECT_EQ(closes->count,
              static_cast<int>(std::count_if(c.rotation, c.rotation + 6, [](char x) { return x != 'F'; })));
    auto* m = Interstitials();
    if (std::string(c.interval) == "-1" || std::string(c.interval) == "x") {
      EXPECT_EQ(m->cpInterstitialInterval, -1);
      EXPECT_EQ(CpRequests(AdUnit::Interstitial), 0) << "no cross promotion asked for at all";
    }
    // The first request goes to the provider. From the second on cross promotion is due, is tried
    // in vain, and the provider steps in without resetting the counter: five tries, and six
    // provider shows counted.
    if (std::string(c.interval) == "2" && !c.cpAvailable) {
      EXPECT_EQ(m->normalAdsCounter, 6) << "the counter grows past the interval";
      EXPECT_GE(CpRequests(AdUnit::Interstitial), 5) << "each request tried cross promotion first";
    }
  }
}

TEST_F(InterstitialTest, CrossPromotionInterstitialsAreDestroyedAfterTheyCloseOrFail) {
  // One ad for each show below: one closed normally, one that fails, and one that proves the
  // mechanism recovered.
  KeepCrossPromotionStocked(3);
  StartAds({{"VopaInterstitialInterval", "1"}});
  auto* m = Interstitials();
  EXPECT_EQ(CpRequests(AdUnit::Interstitial), 1) << "a positive interval loads one at start";
  ASSERT_EQ(m->cpInterstitial, made[0]);
  Recorder events;
  m->InterstitialDisplayEvent.Add([&](const std::string& p) { events.Add("display(" + p + ")"); });
  m->InterstitialClickEvent.Add([&] { events.Add("click"); });
  m->InterstitialCloseEvent.Add([&] { events.Add("close"); });
  m->InterstitialFailEvent.Add([&] { events.Add("fail"); });
  m->ShowInterstitial("pause");
  EXPECT_EQ(made[0]->shows, 1);
  // The fake reports nothing by itself, so the test plays the viewer. The placement in the display
  // event is the one the mechanism kept from ShowInterstitial.
  made[0]->Shown.Invoke();
  made[0]->Click();
  made[0]->Hidden.Invoke();
  EXPECT_EQ(events.Joined(), "display(pause) click") << "the close waits for the end of the frame";
  EXPECT_FALSE(made[0]->destroyed);
  Frame();
  EXPECT_EQ(events.Joined(), "display(pause) click close");
  EXPECT_TRUE(made[0]->destroyed);
  EXPECT_EQ(m->cpInterstitial, nullptr) << "the next one is asked for only when needed";
  EXPECT_EQ(CpRequests(AdUnit::Interstitial), 1);
  // A failed show: destroyed and reported at the end of the frame; the next request takes a new one.
  events.lines.clear();
  // The close left no interstitial held, so made[1] is the next from the queue.
  EXPECT_TRUE(m->IsInterstitialReady("pause"));
  m->ShowInterstitial("pause");
  made[1]->ShowFailed.Invoke();
  Frame();
  EXPECT_EQ(events.Joined(), "fail");
  EXPECT_TRUE(made[1]->destroyed);
  m->ShowInterstitial("pause");
  EXPECT_EQ(made[2]->shows, 1);
}

// The query is not passive: when the provider has nothing and the interval is 0, it requests a
// cross-promotion interstitial itself. At -1 it must leave the queued ad alone.
TEST_F(InterstitialTest, TheReadinessQueryAsksCrossPromotionOnlyWhenTheIntervalAllows) {
  StartAds();  // no interval configured: -1
  auto* m = Interstitials();
  mediation->interstitialReady = false;
  QueueAd(AdUnit::Interstitial, "cp");
  EXPECT_FALSE(HC::QXSDK::IsInterstitialReady("p"));
  EXPECT_EQ(CpRequests(AdUnit::Interstitial), 0);
  mediation->interstitialReady = true;
  EXPECT_TRUE(HC::QXSDK::IsInterstitialReady("p"));
  mediation->interstitialReady = false;
  // Set directly on the mechanism: the interval is looked at on each query, so no restart is
  // needed.
  m->cpInterstitialInterval = 0;
  EXPECT_TRUE(HC::QXSDK::IsInterstitialReady("p")) << "a cross-promotion interstitial can be loaded now";
  EXPECT_EQ(CpRequests(AdUnit::Interstitial), 1);
}

TEST_F(InterstitialTest, RemoteFetchesUpdateTheInterval) {
  const auto file = data.Write("remote.json", R"({"VopaInterstitialInterval": "3"})");
  standins::RemoteConfigStandIn::Configure({.source = file.string()});
  StartAds();
  HC::FirebaseRemoteConfig::TestMode();
  RunUntil([] { return HC::FirebaseRemoteConfig::FirebaseConfigReady(); }, 5);
  auto* m = Interstitials();
  EXPECT_EQ(m->cpInterstitialInterval, 3);
  Counter fetched(HC::FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent);
  // A missing key leaves the interval at 3, a value that is no number switches cross promotion off
  // with -1, and a later valid value switches it on again.
  for (const auto& [json, expected] :
       std::vector<std::pair<std::string, int>>{{R"({})", 3},
                                                {R"({"VopaInterstitialInterval": "three"})", -1},
                                                {R"({"VopaInterstitialInterval": "2"})", 2}}) {
    SCOPED_TRACE(json);
    data.Write("remote.json", json);
    // The fetch ends some frames later, so the test waits for the success event to be counted
    // again before it reads the interval.
    const int before = fetched.count;
    HC::FirebaseRemoteConfig::FetchFirebaseRemoteConfig();
    RunUntil([&] { return fetched.count > before; }, 5);
    EXPECT_EQ(m->cpInterstitialInterval, expected);
  }
}

}  // namespace
}  // namespace ads_test
