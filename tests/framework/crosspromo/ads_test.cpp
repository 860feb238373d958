// Cross promotion end to end: the waterfall from the local Vopa server, the creatives prefetched through
// the assets service, ad objects shown by the desktop web views, and their impressions and clicks.
#include "CrossPromoFixture.h"

#include "engine/core/GameObject.h"
#include "framework/crosspromo/AdQueue.h"
#include "framework/crosspromo/EmbeddedSquare.h"

#include <atomic>
#include <thread>

namespace crosspromo_test {
namespace {

using Norvel::CrossPromo::Banner;
using Norvel::CrossPromo::Interstitial;
using Norvel::CrossPromo::Rewarded;

class AdsTest : public CrossPromoTest {
 protected:
  // Both consents are stored before Start because the consent service reads them when it starts.
  // The wait ends once an ad of this kind is available and no download is active, but some may
  // still be pending, so tests that need a quiet download manager wait for that themselves. A
  // timeout is recorded by EXPECT without stopping, which is why callers still check the ad they
  // get for null.
  CrossPromoService& StartReady(AdUnit kind, const nlohmann::json& crossPromo = nlohmann::json::object()) {
    StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
    StoreConsent(ConsentType::Analytics, ConsentStatus::Granted);
    auto& service = Start(Config(nlohmann::json::object(), crossPromo));
    EXPECT_TRUE(PumpUntil([&] { return service.IsAdAvailable(kind, "default") && service.Downloads().ActiveDownloads() == 0; }));
    return service;
  }
  // Compares the whole path, where Requests matches a prefix. Callers that ask with a query string
  // rely on the path being recorded without it.
  int FileRequests(const std::string& name) const {
    int n = 0;
    for (const auto& r : vopa->Received())
      if (r.path == "/creatives/" + name) ++n;
    return n;
  }
};

TEST_F(AdsTest, AnInterstitialIsShownByTheWebViewReportsOneImpressionAndClosesItself) {
  // The view closes after 2 seconds without help from the test, so the Hidden event below comes
  // from the view itself.
  platform::standins::WebViewStandIns::Configure({.closeAfterSeconds = 2});
  auto& service = StartReady(AdUnit::Interstitial);
  auto ad = service.GetAd<Interstitial>();
  ASSERT_NE(ad, nullptr);
  EXPECT_EQ(ad->identifier().size(), 36u);
  EXPECT_EQ(ad->currentlyDisplayedAdInfo().promotedAppId, "com.tarvik.towerdrop");
  int shown = 0, hidden = 0;
  // The handlers are attached before Show so that no event can be missed. They count instead of
  // setting a flag, so a doubled event would show up as 2.
  ad->Shown.Add([&] { ++shown; });
  ad->Hidden.Add([&] { ++hidden; });
  ad->Show();
  ASSERT_TRUE(PumpUntil([&] { return hidden == 1; }));
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(ad->isDestroyed());
  // The impression is an HTTP request and may reach the server after the ad is hidden, so it gets
  // a wait of its own.
  ASSERT_TRUE(PumpUntil([&] { return Requests("/impression/towerdrop") == 1; }));
  EXPECT_TRUE(Logged("[CP] Show interstitial with id " + ad->identifier()));
  EXPECT_TRUE(Logged("[CP] Managed - OnAdHidden `" + ad->identifier() + "`"));
  // The impression moved the rotation on: the next interstitial promotes the next app.
  auto next = service.GetAd<Interstitial>();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->currentlyDisplayedAdInfo().promotedAppId, "com.tarvik.paintrush");
  // A destroyed ad is not shown again.
  ad->Show();
  EXPECT_TRUE(Logged("This ad is disposed and should no longer be used. Request new ad through the service."));
}

// Embedded squares, interstitials and rewarded ads of one app share its video (and the last two the host
// page); the rewarded creative becomes ready from the downloads the others started.
TEST_F(AdsTest, FilesSharedByInterstitialsAndRewardedAdsAreDownloadedOnce) {
  auto& service = StartReady(AdUnit::Rewarded, {{"interstitialConfiguration", {{"adsDownloadedInAdvance", 3}}},
                                                 {"rewardedConfiguration", {{"adsDownloadedInAdvance", 3}}}});
  // StartReady does not wait for pending downloads. Only when nothing is active or pending are the
  // counts below final; checked earlier, a second request for the same file could still be on its
  // way.
  ASSERT_TRUE(PumpUntil([&] { return service.Downloads().ActiveDownloads() == 0 && service.Downloads().PendingCount() == 0; }));
  EXPECT_EQ(FileRequests("towerdrop.mp4"), 1);
  EXPECT_EQ(FileRequests("video.html"), 1);
}

TEST_F(AdsTest, ARewardedAdWatchedToTheEndGrantsTheRewardAndOneClosedEarlyDoesNot) {
  // The reward falls due at 4 seconds and the close at 5, so this view is closed with the reward
  // already earned.
  platform::standins::WebViewStandIns::Configure({.closeAfterSeconds = 5, .rewardAfterSeconds = 4});
  auto& service = StartReady(AdUnit::Rewarded);
  auto watched = service.GetAd<Rewarded>();
  ASSERT_NE(watched, nullptr);
  std::vector<bool> results;
  watched->HiddenWithResult.Add([&](bool grant) { results.push_back(grant); });
  // Records the order of the two events: it becomes true only if HiddenWithResult had already
  // stored its result when Hidden fired.
  bool hiddenAfterResult = false;
  watched->Hidden.Add([&] { hiddenAfterResult = !results.empty(); });
  watched->Show();
  ASSERT_TRUE(PumpUntil([&] { return watched->isDestroyed(); }));
  // Comparing the whole list also proves that the result was reported exactly once.
  EXPECT_EQ(results, (std::vector<bool>{true}));
  EXPECT_TRUE(hiddenAfterResult);
  EXPECT_TRUE(watched->GrantReward());
  EXPECT_TRUE(Logged("ENTER callback OnAndroidAdEventReceived: " + watched->identifier() + " hidden true"));

  // With -1 the view does not close by itself, so the test decides when it ends. This is set
  // before the second ad is shown and leaves the first one's result alone.
  platform::standins::WebViewStandIns::Configure({.closeAfterSeconds = -1, .rewardAfterSeconds = 4});
  auto skipped = service.GetAd<Rewarded>();
  ASSERT_NE(skipped, nullptr);
  skipped->Show();
  ASSERT_TRUE(PumpUntil([&] { return !platform::standins::WebViewStandIns::Current().empty(); }));
  // These frames let the ad play for a while, but they must stay well short of the 4 second reward
  // delay. If they reached it, the close below would count as watched to the end.
  for (int i = 0; i < 30; ++i) Frame();
  // Closing takes effect within the call: the ad is expected to be destroyed without another
  // frame.
  ASSERT_TRUE(platform::standins::WebViewStandIns::Close(skipped->identifier()));
  EXPECT_TRUE(skipped->isDestroyed());
  EXPECT_FALSE(skipped->GrantReward());
}

TEST_F(AdsTest, AClickFollowsOneRedirectToTheStoreAndOpensItsDetailsPage) {
  // The click comes after half a second and the view stays open, so closing cannot interfere with
  // the click being followed.
  platform::standins::WebViewStandIns::Configure({.closeAfterSeconds = -1, .clickAfterSeconds = 0.5});
  auto& service = StartReady(AdUnit::Interstitial);
  auto ad = service.GetAd<Interstitial>();
  ASSERT_NE(ad, nullptr);
  int clicked = 0;
  ad->Clicked.Add([&] { ++clicked; });
  ad->Show();
  ASSERT_TRUE(PumpUntil([&] { return clicked == 1; }));
  // The recorder in the fixture keeps each opened address, so a size of 1 shows that the redirect
  // itself was not opened as well as the store page.
  ASSERT_EQ(OpenedUrls().size(), 1u);
  EXPECT_EQ(OpenedUrls()[0], "market://details?id=com.tarvik.towerdrop");
}

TEST_F(AdsTest, BannersShowInTheStripReportOneImpressionAndAReplacedBannerIsDisposed) {
  auto& service = StartReady(AdUnit::Banner);
  auto first = service.GetAd<Banner>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->currentlyDisplayedAdInfo().creationId, vopa->BaseUrl() + "creatives/towerdrop_standard.png")
      << "a 320 wide slot takes the standard image";
  int shown = 0;
  first->Shown.Add([&] { ++shown; });
  first->Show();
  ASSERT_TRUE(PumpUntil([&] { return shown == 1; }));
  // Hiding a banner does not destroy it, unlike a closed interstitial. The same object can be
  // shown again and raises Shown a second time.
  first->Hide();
  first->Show();
  ASSERT_TRUE(PumpUntil([&] { return shown == 2; }));
  ASSERT_TRUE(PumpUntil([&] { return Requests("/impression/") >= 1; }));
  // Gives a wrongly sent second impression time to reach the server before the count is checked.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Requests("/impression/"), 1) << "one impression per banner object";

  auto second = service.GetAd<Banner>();
  ASSERT_NE(second, nullptr);
  second->Show();
  // Showing the second banner destroys the first. The test still holds a pointer to it, so
  // isDestroyed means the ad is unusable, not that its memory is gone.
  ASSERT_TRUE(PumpUntil([&] { return first->isDestroyed(); }));
  EXPECT_TRUE(Logged("[CP] You've shown another banner w/o properly destroying previous banner."));
}

TEST_F(AdsTest, AnInstalledAppIsNeverHandedOut) {
  platform::standins::WebViewStandIns::Configure(
      {.installedApps = {"com.tarvik.towerdrop", "com.tarvik.paintrush", "com.tarvik.orbitjump"}});
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  auto& service = Start(Config());
  // StartReady would time out here, since with these apps installed no ad becomes ready. The
  // controller's own IsAvailable is waited for instead, as it does not depend on a creative that
  // can be shown.
  ASSERT_TRUE(PumpUntil([&] { return service.GetAdUnitController(AdUnit::Rewarded)->IsAvailable(); }));
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(service.GetAd(AdUnit::Interstitial), nullptr);
  EXPECT_EQ(Requests("/creatives/"), 0) << "nothing is downloaded for installed apps";
}

// A creative whose video the server does not have comes first: its failed download frees its slot, the
// prefetch goes on to the next creative of the queue, and that one serves.
TEST_F(AdsTest, AFailingCreativeFirstInItsQueueKeepsNeitherTheSlotNorTheRestOfTheQueue) {
  auto& service = StartReady(AdUnit::Interstitial);
  // The service's own prefetch has to finish first, or its downloads would compete for the single
  // slot set next.
  ASSERT_TRUE(PumpUntil(
      [&] { return service.Downloads().ActiveDownloads() == 0 && service.Downloads().PendingCount() == 0; }));
  // With one slot, the failing download holds all the capacity there is. If its failure did not
  // release the slot, the good creative could not be fetched and the wait below would time out.
  service.Downloads().SetMaximumActiveDownloads(1);
  auto creative = [&](const std::string& id, const std::string& video) {
    auto ad = std::make_shared<Norvel::CrossPromo::AdData>();
    ad->internalIdentifier = id;
    // A query of their own: files of this queue, not in the cache from the service's own prefetch.
    ad->remoteContentAssetUrl = vopa->BaseUrl() + "creatives/" + video + "?queue=test";
    ad->remoteHostAssetUrl = vopa->BaseUrl() + "creatives/video.html?queue=test";
    return ad;
  };
  // This queue is separate from the service's own placements but uses the service as its host, so
  // it shares the download manager limited above.
  Norvel::CrossPromo::AdQueue queue("test", service);
  auto missing = creative("com.tarvik.missing", "missing.mp4");
  auto good = creative("com.tarvik.good", "paintrush.mp4");
  queue.Append(missing);
  queue.Append(good);
  // The service's prefetch may already have fetched this video, so the check compares against this
  // count instead of expecting exactly 1.
  const int before = FileRequests("paintrush.mp4");
  queue.StartDownloadingAssets(2);
  ASSERT_TRUE(PumpUntil([&] { return good->ContentAssetReady() && good->HostAssetReady(); }));
  EXPECT_EQ(FileRequests("missing.mp4"), 1) << "a failed file is not asked for again";
  EXPECT_EQ(FileRequests("paintrush.mp4"), before + 1);
  EXPECT_TRUE(Logged("[CP] Could not download asset " + missing->remoteContentAssetUrl));
  EXPECT_FALSE(missing->ContentAssetReady());
  EXPECT_EQ(service.Downloads().ActiveDownloads(), 0) << "the failure gave its slot back";
  // The missing creative still stands first in the queue. Selection skips it because its files are
  // not ready, and returns the second one.
  auto served = queue.GetNextReadyQueueElement(true, true);
  ASSERT_NE(served, nullptr);
  EXPECT_EQ(served->internalIdentifier, "com.tarvik.good");
}

// A scripted player: plays until told the video ended.
struct FakePlayer final : Norvel::CrossPromo::IEmbeddedSquarePlayer {
  static inline std::function<void()> ended;
  static inline std::vector<std::string> played;
  static inline std::vector<bool> looped;  // the loop flag of each Play
  static inline int stops = 0;
  // The recorded state is static because the factory creates the players and the test has no
  // pointer to them. It outlives each player, so a test clears it before use.
  static void Reset() {
    ended = nullptr;
    played.clear();
    looped.clear();
    stops = 0;
  }
  // Keeps the callback instead of calling it, so the video lasts until the test calls ended. Each
  // Play replaces the callback of the one before.
  void Play(const std::string& url, bool loop, std::function<void()> onEnd) override {
    played.push_back(url);
    looped.push_back(loop);
    ended = std::move(onEnd);
  }
  void Stop() override { ++stops; }
};

TEST_F(AdsTest, EmbeddedSquaresPlayOneCreativeAfterAnotherAndReportEachToVopa) {
  FakePlayer::Reset();
  platform::standins::NativeAdvertisementsStandIn::Configure({.limitAdTracking = true});
  // The factory is static too and has to be set before the square is shown, so that the square
  // gets the fake player.
  Norvel::CrossPromo::EmbeddedSquare::SetPlayerFactory(
      [](engine::GameObject&, const std::shared_ptr<void>&) { return std::make_unique<FakePlayer>(); });
  auto& service = StartReady(AdUnit::EmbeddedSquare);
  auto square = std::dynamic_pointer_cast<Norvel::CrossPromo::EmbeddedSquare>(service.GetAd(AdUnit::EmbeddedSquare));
  ASSERT_NE(square, nullptr);
  auto& host = engine::GameObject::Create("Square");
  int hiddenCalls = 0, shownEvents = 0;
  square->Shown.Add([&] { ++shownEvents; });
  square->Show(std::make_shared<int>(0), &host, [&](Norvel::CrossPromo::EmbeddedSquare&) { ++hiddenCalls; });
  ASSERT_TRUE(PumpUntil([&] { return FakePlayer::played.size() == 1; }));
  EXPECT_EQ(shownEvents, 1);
  EXPECT_EQ(FakePlayer::looped, std::vector<bool>{false}) << "it goes on to the next creative: no loop";
  EXPECT_TRUE(Logged("[CP] Show embedded square with promoted app id com.tarvik.towerdrop."));
  ASSERT_TRUE(PumpUntil([&] { return Requests("/api/event") == 1; }));
  nlohmann::json event;
  for (const auto& r : vopa->Received())
    if (r.path == "/api/event") event = nlohmann::json::parse(r.body);
  EXPECT_EQ(event["event_type"], "display");
  EXPECT_EQ(event["placement_name"], "default");
  EXPECT_EQ(event["tracking_idfa"], "00000000-0000-0000-0000-000000000000") << "the device limits ad tracking";
  EXPECT_TRUE(event["tracking_idfv"].is_null());
  EXPECT_EQ(event["promoted_app_id"], "com.tarvik.towerdrop");
  // The impression moved the queue on and asked for the next creative's video.
  ASSERT_TRUE(PumpUntil([&] { return service.Downloads().ActiveDownloads() == 0 && service.Downloads().PendingCount() == 0; }));
  // The next video must start inside this call, as no frame runs before the check. That works
  // because the wait above let its file arrive.
  FakePlayer::ended();  // the next creative starts
  ASSERT_EQ(FakePlayer::played.size(), 2u);
  EXPECT_NE(FakePlayer::played[0], FakePlayer::played[1]);
  EXPECT_EQ(shownEvents, 2);
  // Moving on to the next creative does not stop the player; the only stop comes from Hide below.
  EXPECT_EQ(FakePlayer::stops, 0);
  square->Hide();
  EXPECT_EQ(hiddenCalls, 1);
  EXPECT_EQ(FakePlayer::stops, 1) << "hiding stops the video";
  // Disposed: a click or a second hide is reported, and changes nothing.
  rt.console.Clear();
  square->Click();
  square->Hide();
  EXPECT_EQ(CountLines("This ad is disposed and should no longer be used."), 2);
  EXPECT_EQ(hiddenCalls, 1);
  EXPECT_EQ(FakePlayer::stops, 1);

  // In manual mode the square loops its creative.
  auto manual =
      std::dynamic_pointer_cast<Norvel::CrossPromo::EmbeddedSquare>(service.GetAd(AdUnit::EmbeddedSquare));
  ASSERT_NE(manual, nullptr);
  manual->AutoDisplayNextCreation = false;
  manual->Show(std::make_shared<int>(0), &host, [](Norvel::CrossPromo::EmbeddedSquare&) {});
  // The count carries on from the first square: two videos there and one here make 3.
  ASSERT_TRUE(PumpUntil([&] { return FakePlayer::played.size() == 3; }));
  EXPECT_EQ(FakePlayer::looped.back(), true);
  manual->Hide();
  // Removes the fake so that later tests do not get it from the static setting.
  Norvel::CrossPromo::EmbeddedSquare::SetPlayerFactory(nullptr);
}

}  // namespace
}  // namespace crosspromo_test

namespace crosspromo_test {
namespace {

// Rewarded ads report from the thread native code calls on; the queues and the download manager take
// those events while the main thread keeps asking for ads.
TEST_F(AdsTest, RewardedEventsFromANativeThreadRaceNothingOnTheMainThread) {
  auto& service = StartReady(AdUnit::Rewarded);
  std::vector<std::shared_ptr<Rewarded>> ads;
  // Each GetAd returns an object with its own identifier, and the events below are addressed by
  // it, even where several objects promote the same app.
  for (int i = 0; i < 8; ++i) ads.push_back(service.GetAd<Rewarded>());
  ASSERT_NE(ads.front(), nullptr);
  // Atomic because the handlers may run on the native thread while the main thread is busy.
  std::atomic<int> hidden{0};
  for (auto& ad : ads) ad->Hidden.Add([&] { ++hidden; });
  std::thread native([&] {
    for (auto& ad : ads) {
      Norvel::CrossPromo::RewardedController::OnAndroidAdEventReceived(ad->identifier(), "shown", "true");
      // The capital in "True" is deliberate test input: GrantReward is expected to be true at the
      // end, so both spellings must be accepted.
      Norvel::CrossPromo::RewardedController::OnAndroidAdEventReceived(ad->identifier(), "hidden", "True");
    }
  });
  // Keeps the main thread reading and selecting from the same queues while the events arrive.
  for (int i = 0; i < 200; ++i) {
    service.IsAdAvailable(AdUnit::Rewarded, "default");
    service.GetAd(AdUnit::Interstitial);
    Frame();
  }
  // Joining before the checks ensures that all eight pairs of events were delivered, and that the
  // thread no longer uses ads or hidden when they go out of scope.
  native.join();
  EXPECT_EQ(hidden.load(), 8);
  ASSERT_TRUE(PumpUntil([&] { return Requests("/impression/") >= 8; }));
  for (auto& ad : ads) EXPECT_TRUE(ad->GrantReward());
}

}  // namespace
}  // namespace crosspromo_test
