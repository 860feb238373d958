// Ad analytics: displayed-ad milestones, revenue thresholds across restarts, failed ads after a real
// connectivity check, the phone test; and the desktop analytics plug-in following the player's consent.
#include "SdkTestFixture.h"

#include "platform_http/LocalHttpServer.h"
#include "sdk/facade/AnalyticsTracker.h"
#include "sdk/facade/PropertyList.h"

namespace sdk_test {
namespace {

using Tarvik::HyperCasual::AdImpressionTracker;
using Tarvik::HyperCasual::AdType;
using Tarvik::HyperCasual::AnalyticsTracker;

// Grants the plug-in's consent directly, without a decision in the consent service, so events
// reach the file at once. The tests then compare the names logged since their previous look.
class AdAnalytics : public SdkFixture {
 protected:
  void SetUp() override {
    SdkFixture::SetUp();
    // Has to follow the base SetUp, which resets the consent.
    standins::AnalyticsStandIn::SetConsent(true);
  }
  // Looked up on every call, because Restart builds the SDK anew. It requires a started SDK.
  AnalyticsTracker& Tracker() { return *Child("AnalyticsTracker")->GetComponent<AnalyticsTracker>(); }
  // Returns the names added since the last call and moves the mark to the end of the file. The
  // minimum keeps the start inside the list when the file has shrunk: with 5 seen and 2 left,
  // nothing is returned and the mark becomes 2. A test that deletes the file sets the mark to 0
  // itself.
  std::vector<std::string> NewEvents() {
    auto all = EventNames();
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())),
                                   all.end());
    seen_ = all.size();
    return fresh;
  }
  std::size_t seen_ = 0;
};

TEST_F(AdAnalytics, TheFifthDisplaySinceInstallationIsAMilestoneAndBannersNeverCount) {
  Start();
  // Drops what the start itself logged, so the next comparison holds the displays alone.
  NewEvents();
  for (int i = 0; i < 3; ++i) Tracker().TrackDisplay(AdType::interstitial, "level_end");
  Tracker().TrackDisplay(AdType::banner);
  EXPECT_EQ(NewEvents(), (std::vector<std::string>{"ad", "ad", "ad"}));
  Restart();
  standins::AnalyticsStandIn::SetConsent(true);
  NewEvents();
  // The fourth display, as the three before the restart count and the banner does not. A rewarded
  // ad adds its own "ad_video"; the next display is the fifth and brings "ads_5", and the sixth is
  // ordinary again.
  Tracker().TrackDisplay(AdType::rewarded, "coins");
  EXPECT_EQ(NewEvents(), (std::vector<std::string>{"ad", "ad_video"}));
  Tracker().TrackDisplay(AdType::interstitial, "x");
  EXPECT_EQ(NewEvents(), (std::vector<std::string>{"ad", "ads_5"}));
  Tracker().TrackDisplay(AdType::interstitial, "x");
  EXPECT_EQ(NewEvents(), (std::vector<std::string>{"ad"}));
  // 3 before the restart and 3 after it: the banner display left the stored count alone.
  EXPECT_EQ(engine::Settings::GetInt("hc_displayed_ads_count"), 6);
  Tracker().TrackFill(AdType::banner);
  Tracker().TrackFill(AdType::rewarded);
  EXPECT_EQ(NewEvents(), (std::vector<std::string>{"ad_fill"}));
}

TEST_F(AdAnalytics, RevenueThresholdsAreLoggedOncePerInstallationAcrossRestarts) {
  Start();
  NewEvents();
  AdImpressionTracker tracker;
  tracker.GetLifetimeRevenue();
  EXPECT_EQ(tracker.lifetimeRevenue, 0);
  // One impression can pass several thresholds: 0.25 is over 0.1 and 0.2 but short of 0.3, hence
  // two events.
  tracker.TrackImpression(true, "AL", 0.25);
  EXPECT_EQ(NewEvents(), (std::vector<std::string>{"ad_revenue_over_0_1", "ad_revenue_over_0_2"}));
  tracker.TrackImpression(true, "AL", 0.05);  // 0.30: on the threshold, not past it
  EXPECT_TRUE(NewEvents().empty());
  tracker.TrackImpression(true, "AL", 0.001);
  EXPECT_EQ(NewEvents(), std::vector<std::string>{"ad_revenue_over_0_3"});
  tracker.TrackImpression(false, "AL", 5.0);  // no impression data: nothing
  // 0.25 + 0.05 + 0.001; the 5.0 without impression data was not added.
  EXPECT_NEAR(tracker.lifetimeRevenue, 0.301, 1e-9);
  Restart();
  standins::AnalyticsStandIn::SetConsent(true);
  NewEvents();
  AdImpressionTracker next;
  next.GetLifetimeRevenue();
  EXPECT_NEAR(next.lifetimeRevenue, 0.301, 1e-9);
  // The total of 0.311 is above the first three thresholds, so silence here shows that their
  // stored flags are honoured by a new tracker.
  next.TrackImpression(true, "AL", 0.01);
  EXPECT_TRUE(NewEvents().empty()) << "thresholds already logged stay logged";
  next.TrackImpression(true, "AL", std::nullopt);  // a missing revenue still saves the total
  // Reloading discards settings held only in memory, so the total read next proves that the call
  // above wrote it to disk.
  engine::Settings::Reload();
  AdImpressionTracker reloaded;
  reloaded.GetLifetimeRevenue();
  EXPECT_NEAR(reloaded.lifetimeRevenue, 0.311, 1e-9);
  // Exactly on a threshold does not pass it; past it does.
  reloaded.lifetimeRevenue = 0.5;
  // The fields are set by hand to put the tracker exactly on 0.5. Adding 0.75 then gives 1.25,
  // which passes both 0.5 and 1 in one step.
  reloaded.actualFloor = 4;
  reloaded.IncreaseLifetimeRevenue(0.0);
  EXPECT_TRUE(NewEvents().empty());
  reloaded.IncreaseLifetimeRevenue(0.75);
  EXPECT_EQ(NewEvents(), (std::vector<std::string>{"ad_revenue_over_0_5", "ad_revenue_over_1"}));
  // An unreadable stored total starts from 0.
  engine::Settings::SetString("HC_LIFETIME_REVENUE", "lots");
  reloaded.GetLifetimeRevenue();
  EXPECT_EQ(reloaded.lifetimeRevenue, 0);
}

TEST_F(AdAnalytics, AFailedAdIsReportedOnlyWhenTheDeviceIsOnline) {
  testhttp::LocalHttpServer server;
  server.Serve("/generate_204", "", "text/plain");
  server.Start();
  struct Case {
    const char* what;
    std::string url;
    bool reported;
  };
  const Case cases[] = {
      {"online", server.Url("/generate_204"), true},
      {"an error page", server.Url("/status/503"), false},
      {"no server", "http://127.0.0.1:1/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start brings up both the core and the SDK, so each row takes both down first. The check's
    // address comes from the property list, which is therefore written before the start.
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    auto config = BaseConfig();
    config["CONNECTIVITY_CHECK_URL"] = c.url;
    WriteConfig(config);
    Start();
    std::filesystem::remove(standins::AnalyticsStandIn::EventsFile());
    // Goes with the deletion of the file: a mark left over from the previous row would hide the
    // first events of this one.
    seen_ = 0;
    // The wait below ends on this message, so one left over from an earlier row would end it
    // before the request was answered.
    rt.console.Clear();
    QXSDK::TrackNoRewardedVideo("coins");
    EXPECT_TRUE(NewEvents().empty()) << "not before the check";
    // The check is a real request: frames run until its answer is in (bounded by the wall clock).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends on either outcome, an event or the offline message. The real request does not follow
    // engine time, hence a deadline on the steady clock.
    while (NewEvents().empty() && !rt.console.Contains("No internet connection") &&
           std::chrono::steady_clock::now() < deadline)
      Frame();
    EXPECT_EQ(rt.console.Contains("No internet connection"), !c.reported);
    std::string error;
    // Read from the file again because the calls of NewEvents in the wait have already consumed
    // the event.
    const auto events =
        standins::AnalyticsStandIn::ReadEvents(standins::AnalyticsStandIn::EventsFile(), error);
    const bool logged = !events.empty() && events.back().name == "ad_fail";
    EXPECT_EQ(logged, c.reported);
    if (logged) {
      // Compared as text, which fixes the order of the parameters and their types along with the
      // values.
      EXPECT_EQ(
          events.back().parameters.dump(),
          R"([{"key":"ad_type","type":"String","value":"rewarded"},{"key":"ad_location","type":"String","value":"coins"}])");
    }
  }
  server.Stop();
}

TEST_F(AdAnalytics, APhoneLogsNoTabletOnceATabletNever) {
  using Tarvik::HyperCasual::ScreenMetrics;
  // The diagonal in inches: 1080/400 = 2.7 and 2340/400 = 5.85, so the root of 7.29 + 34.22 is
  // about 6.44, under the limit of 7.
  EXPECT_FALSE(AnalyticsTracker::IsTablet({1080, 2340, 400, 400}));  // about 6.44 inches
  EXPECT_TRUE(AnalyticsTracker::IsTablet({1600, 2560, 300, 300}));   // about 10 inches
  EXPECT_TRUE(AnalyticsTracker::IsTablet({0, 700, 1, 100}));         // exactly 7 inches
  // A density of 0 gives no size at all and must not count as a tablet, although a plain division
  // would come out infinite.
  EXPECT_FALSE(AnalyticsTracker::IsTablet({1080, 2340, 0, 0}));
  // Configured before the start, when the screen is tested. Consent is already granted, so the
  // empty list means that no event was made, not that one is being held.
  standins::DeviceStandIn::Configure({.widthPixels = 1600, .heightPixels = 2560, .xdpi = 300, .ydpi = 300});
  Start();
  RunSeconds(0.2);
  EXPECT_TRUE(EventNames().empty());
  standins::DeviceStandIn::Configure({});
  // The first restart as a phone logs the event, held until the consent on the next line; the
  // second must not log it again, so the count stays at 1.
  Restart();
  standins::AnalyticsStandIn::SetConsent(true);
  Restart();
  standins::AnalyticsStandIn::SetConsent(true);
  const auto names = EventNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "no_tablet"), 1);
}

TEST_F(AdAnalytics, AnOncePerInstallationEventIsMarkedOnDiskOnlyWhenItWasHandedOver) {
  auto config = BaseConfig();
  config["FORCE_HMS"] = "TRUE";
  WriteConfig(config);
  Start();
  // With consent given on both sides, the missing events can be put down to the missing services
  // alone.
  DecideAnalytics(ConsentStatus::Granted);
  RunSeconds(0.2);
  AdImpressionTracker tracker;
  tracker.TrackImpression(true, "AL", 0.15);
  EXPECT_TRUE(EventNames().empty()) << "nothing goes out without the Google services";
  // Without a hand-over there is no flag: a flag set here would lose the event for the whole
  // installation.
  EXPECT_FALSE(engine::Settings::HasKey("event_no_tablet_tracked"));
  EXPECT_FALSE(engine::Settings::HasKey("event_ad_revenue_over_0_1_tracked"));

  // The next run has the services: the events are still due, and their flags are on disk at once.
  WriteConfig(BaseConfig());
  Restart();
  standins::AnalyticsStandIn::SetConsent(true);
  AdImpressionTracker next;
  // 0.15 is over 0.1 and short of 0.2, so one threshold event is due.
  next.IncreaseLifetimeRevenue(0.15);
  engine::Settings::Reload();  // a crash now loses only what was never saved
  EXPECT_EQ(engine::Settings::GetInt("event_no_tablet_tracked"), 1);
  EXPECT_EQ(engine::Settings::GetInt("event_ad_revenue_over_0_1_tracked"), 1);
  const auto names = EventNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "no_tablet"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "ad_revenue_over_0_1"), 1);
}

TEST_F(AdAnalytics, ThePlugInHoldsEventsUntilTheConsentAndStampsEveryLine) {
  standins::AnalyticsStandIn::ResetConsent();
  // Sent without starting the SDK: the facade passes events to the plug-in by itself. The user
  // property is not held back and can be read at once.
  QXSDK::SendEvent("one", {{"n", std::int32_t{1}}});
  QXSDK::SendEvent("two");
  QXSDK::SetProperty("player_type", "racer");
  EXPECT_EQ(standins::AnalyticsStandIn::HeldCount(), 2u);
  EXPECT_FALSE(std::filesystem::exists(standins::AnalyticsStandIn::EventsFile()));
  EXPECT_EQ(standins::AnalyticsStandIn::UserProperties().at("player_type"), "racer");
  // Releases the two held events, so together with the one sent next the file has three lines.
  standins::AnalyticsStandIn::SetConsent(true);
  QXSDK::SendEvent("three");
  std::string error;
  const auto events = standins::AnalyticsStandIn::ReadEvents(standins::AnalyticsStandIn::EventsFile(), error);
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events) {
    EXPECT_EQ(e.runId, standins::AnalyticsStandIn::RunId());
    // 10 characters of date, the T, 12 of time with milliseconds and the Z make 24.
    ASSERT_EQ(e.wallTime.size(), 24u) << e.wallTime;  // 2026-12-25T12:00:00.000Z
    EXPECT_EQ(e.wallTime[10], 'T');
    EXPECT_EQ(e.wallTime.back(), 'Z');
  }
  // Refused: what waits and what follows is dropped; one line gives the count.
  standins::AnalyticsStandIn::ResetConsent();
  // Removed so that its absence after the refusal shows that none of the three events was written.
  std::filesystem::remove(standins::AnalyticsStandIn::EventsFile());
  QXSDK::SendEvent("four");
  QXSDK::SendEvent("five");
  standins::AnalyticsStandIn::SetConsent(false);
  QXSDK::SendEvent("six");
  EXPECT_FALSE(std::filesystem::exists(standins::AnalyticsStandIn::EventsFile()));
  EXPECT_TRUE(rt.console.Contains("analytics consent refused; dropped 2 held events"));
  // The two that were waiting and the one sent after the refusal; the console line counts the
  // first two.
  EXPECT_EQ(standins::AnalyticsStandIn::DroppedCount(), 3);
}

// Runs without the fixture, since the parser needs no engine. Numbers keep their written text, a
// true element becomes "True" with a capital, and an array becomes an empty text.
TEST(PropertyList, ValuesReadAsTheirTextAndOnlyADictionaryIsAConfiguration) {
  const std::string doc = R"(<?xml version="1.0"?><plist version="1.0"><dict>
    <key>s</key><string>TRUE</string><key>i</key><integer>-42</integer><key>r</key><real>3.5</real>
    <key>b</key><true/><key>a</key><array><string>x</string></array></dict></plist>)";
  std::string error;
  auto config = Tarvik::HyperCasual::ParsePropertyListDictionary(doc, error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->at("s"), "TRUE");
  EXPECT_EQ(config->at("i"), "-42");
  EXPECT_EQ(config->at("r"), "3.5");
  EXPECT_EQ(config->at("b"), "True");
  EXPECT_EQ(config->at("a"), "");
  EXPECT_FALSE(Tarvik::HyperCasual::ParsePropertyListDictionary("<plist><string>x</string></plist>", error));
  EXPECT_NE(error.find("not a dictionary"), std::string::npos) << error;
  EXPECT_FALSE(Tarvik::HyperCasual::ParsePropertyListDictionary("{\"json\": 1}", error));
  EXPECT_FALSE(Tarvik::HyperCasual::ParsePropertyListDictionary("<plist><dict><key>x", error));
  // Inputs that once stopped the program inside the parser library (found by fuzzing).
  const std::string nul("<plist><dict><key>a</key><string>b\0c</string></dict></plist>", 60);
  auto withNul = Tarvik::HyperCasual::ParsePropertyListDictionary(nul, error);
  // Refusing the document and returning a value are both accepted; if there is a value, it must
  // begin with the text before the zero.
  if (withNul && withNul->count("a")) {
    EXPECT_EQ(withNul->at("a").substr(0, 1), "b");
  }
  (void)Tarvik::HyperCasual::ParsePropertyListDictionary(
      "<plist><dict><key>a</key><key>b</key></dict></plist>", error);
}

}  // namespace
}  // namespace sdk_test
