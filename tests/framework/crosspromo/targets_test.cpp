// Impression and click targets against a local server: retries, the one redirect a click follows, the
// store link, and falling back to the next target.
#include "CrossPromoFixture.h"

#include "framework/crosspromo/ClickTargets.h"
#include "platform_http/LocalHttpServer.h"

namespace crosspromo_test {
namespace {

using Norvel::CrossPromo::DefaultClickTarget;
using Norvel::CrossPromo::DefaultImpressionTarget;
using Norvel::CrossPromo::DisplayedAdInfo;
using Norvel::CrossPromo::RedirectAndOpenStoreClickTarget;

// Runs the impression and click targets against a local HTTP server, first on their own and then
// through a started service that picks among them. SetUp registers one route for each kind of
// redirect before the server starts, and Run pumps frames until a target's task is done. The
// outcome is read from four places: the task's result, the server's request count, the addresses
// that were opened, and the log. The service tests store the consent before Start and check the
// order of the targets before they run a pass.
class TargetsTest : public CrossPromoTest {
 protected:
  void SetUp() override {
    CrossPromoTest::SetUp();
    server.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 301;
      res.set_header("Location", "https://play.google.com/store/apps/details?id=never");
    });
    server.server().Get("/store", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "https://play.google.com/store/apps/details?id=com.tarvik.x&referrer=cp");
    });
    server.server().Get("/web", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "https://example.org/promo?a=1");
    });
    server.server().Get("/ftp", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "ftp://example.org/app.apk");
    });
    server.server().Get("/relative", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/elsewhere");
    });
    server.Start();
  }
  // The result is read after pumping, because the task finishes over several frames. EXPECT is
  // used since a gtest ASSERT cannot stand in a function that returns a value.
  bool Run(engine::Task<bool> task) {
    task.Start();
    EXPECT_TRUE(PumpUntil([&] { return task.IsDone(); }));
    return task.Result();
  }
  static DisplayedAdInfo Click(std::string url) { return {.clickTrackingUrl = std::move(url)}; }

  testhttp::LocalHttpServer server;
};

// A 500 uses up all three attempts, while a 204 succeeds at the first. The total is therefore 3 +
// 1 = 4 requests, and the empty address that follows must leave it at 4.
TEST_F(TargetsTest, AnImpressionAddressFailingThreeTimesIsTriedThreeTimesThenDeclined) {
  DefaultImpressionTarget target;
  EXPECT_FALSE(Run(target.ExecuteImpression(AdUnit::Banner, {.impressionTrackingUrl = server.Url("/status/500")})));
  EXPECT_EQ(server.requests(), 3);
  for (int attempt = 1; attempt <= 3; ++attempt)
    EXPECT_TRUE(Logged("[cp] Can't execute impression request on attempt " + std::to_string(attempt) + " of 3."));
  EXPECT_TRUE(Run(target.ExecuteImpression(AdUnit::Banner, {.impressionTrackingUrl = server.Url("/status/204")})));
  EXPECT_FALSE(Run(target.ExecuteImpression(AdUnit::Banner, {})));
  EXPECT_EQ(server.requests(), 4) << "an empty address sends nothing";
}

struct ClickCase {
  const char* path;
  bool handled;
  const char* opened;  // "" for the click address itself, nullptr for nothing
};

class ClickCases : public TargetsTest, public ::testing::WithParamInterface<ClickCase> {};

// Each case sends one click through a freshly initialized target and checks two things apart:
// whether the target claims the click, and which address, if any, reached the opener.
TEST_P(ClickCases, TheRedirectTargetFollowsOnlyA302) {
  RedirectAndOpenStoreClickTarget target;
  target.Initialize();
  const std::string url = server.Url(GetParam().path);
  EXPECT_EQ(Run(target.ExecuteClick(AdUnit::Interstitial, Click(url))), GetParam().handled);
  if (!GetParam().opened) {
    EXPECT_TRUE(OpenedUrls().empty());
  } else {
    // Must stop the test on failure, since the next line reads the first element.
    ASSERT_EQ(OpenedUrls().size(), 1u);
    EXPECT_EQ(OpenedUrls()[0], std::string(GetParam().opened).empty() ? url : GetParam().opened);
  }
}

// The Play page behind the 302 is opened as a market address with its whole query kept, and the
// other web address as it stands. A 301 or a 200 is not followed, so the click address itself is
// opened. A relative or ftp Location makes the target decline and open nothing.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClickCases,
    ::testing::Values(ClickCase{"/store", true, "market://details?id=com.tarvik.x&referrer=cp"},
                      ClickCase{"/web", true, "https://example.org/promo?a=1"}, ClickCase{"/moved", true, ""},
                      ClickCase{"/status/200", true, ""}, ClickCase{"/relative", false, nullptr},
                      ClickCase{"/ftp", false, nullptr}));

TEST_F(TargetsTest, AnUnreachableClickAddressFallsBackToOpeningItAsItIs) {
  // The address is taken while the server still runs, so the click goes to a well-formed address
  // where nobody answers any more.
  const std::string url = server.Url("/store");
  server.Stop();
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  auto& service = Start(Config());
  // The size is asserted because the target at index 0 is read next. The one with priority 80 has
  // to come first, as the fallback is only reached after it.
  ASSERT_EQ(service.clickTargets().size(), 2u);
  EXPECT_EQ(service.clickTargets()[0]->Priority(), 80);
  auto pass = service.ExecuteClickAsync(AdUnit::Banner, Click(url));
  pass.Start();
  ASSERT_TRUE(PumpUntil([&] { return pass.IsDone(); }));
  // Exactly one opened address shows that the pass ended with the target that handled the click,
  // and that no other target opened something along the way.
  ASSERT_EQ(OpenedUrls().size(), 1u);
  EXPECT_EQ(OpenedUrls()[0], url);
  EXPECT_FALSE(Logged("[cp] Could not find suitable target for invoking click!"));

  // Without a click address even the fallback declines.
  DefaultClickTarget fallback;
  EXPECT_FALSE(Run(fallback.ExecuteClick(AdUnit::Banner, {})));
}

TEST_F(TargetsTest, AClickOnAnAddressTheOpenerRefusesIsHandledByNoTarget) {
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  auto& service = Start(Config());
  // The fallback is tried alone first, then the same click goes through the whole service. The
  // empty list of opened addresses further down covers both runs.
  DefaultClickTarget fallback;
  EXPECT_FALSE(Run(fallback.ExecuteClick(AdUnit::Banner, Click("ftp://127.0.0.1:1/app.apk"))));
  auto pass = service.ExecuteClickAsync(AdUnit::Banner, Click("ftp://127.0.0.1:1/app.apk"));
  pass.Start();
  ASSERT_TRUE(PumpUntil([&] { return pass.IsDone(); }));
  EXPECT_TRUE(OpenedUrls().empty());
  EXPECT_TRUE(Logged("OpenURL refused 'ftp://127.0.0.1:1/app.apk'"));
  EXPECT_TRUE(Logged("[cp] Could not find suitable target for invoking click!"));
}

TEST_F(TargetsTest, ImpressionTargetsRunByPriorityAndNoneHandlingIsReported) {
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  StoreConsent(ConsentType::Analytics, ConsentStatus::Denied);
  auto& service = Start(Config());
  ASSERT_EQ(service.impressionTargets().size(), 2u);
  // Targets are held from high to low priority, so 0 is asked before -10.
  EXPECT_EQ(service.impressionTargets()[0]->Priority(), 0);
  EXPECT_EQ(service.impressionTargets()[1]->Priority(), -10);
  // No tracking address, and analytics refused: neither target reports it.
  service.ExecuteImpression(AdUnit::Interstitial, {.placementIdentifier = "default"});
  // The call above hands back nothing to wait on, so its closing log line marks the end of the
  // pass. Only after that does a count of zero events mean anything.
  ASSERT_TRUE(PumpUntil([&] { return Logged("[cp] Could not find suitable target for impression!"); }));
  EXPECT_EQ(Requests("/api/event"), 0);
}

}  // namespace
}  // namespace crosspromo_test
