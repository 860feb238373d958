// The Vopa connector against the local Vopa server: the queue request under each consent, the kinds asked
// for, retries on the engine's clock, the error answers, and waterfalls reaching the controllers.
#include "CrossPromoFixture.h"

#include "engine/core/Time.h"
#include "framework/core/ServiceTypeRegistry.h"
#include "framework/crosspromo/vopa/VopaConfigNode.h"
#include "framework/crosspromo/vopa/VopaImpressionTarget.h"
#include "framework/crosspromo/vopa/VopaRecords.h"
#include "platform_http/LocalHttpServer.h"

#include <filesystem>
#include <fstream>

namespace crosspromo_test {
namespace {

// Starts the cross-promotion service with its Vopa connector against a local server, and checks
// the queue requests sent, the log and which ad unit controllers become available. The tests set
// the consent and the server's mode before Start, because with a decided consent the query leaves
// at once. They then pump frames until a controller or a log line marks the end, and often run
// more frames to show that nothing else follows. The later tests exercise the impression target,
// the configuration node and the record parsing without that server. State that outlives a test,
// such as registered services and static overrides, is put back at its end.
constexpr const char* kZeroIdfa = "00000000-0000-0000-0000-000000000000";

TEST_F(CrossPromoTest, DeniedConsentQueriesAtOnceWithTheZeroIdentifierAndFillsEveryKind) {
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  auto& service = Start(Config());
  // Only the rewarded controller is waited for. The other three are expected to be ready by then,
  // without another frame.
  ASSERT_TRUE(PumpUntil([&] { return service.GetAdUnitController(AdUnit::Rewarded)->IsAvailable(); }));

  const auto bodies = QueueBodies();
  ASSERT_EQ(bodies.size(), 1u);
  const auto& body = bodies[0];
  EXPECT_EQ(body["idfa"], kZeroIdfa);
  // Asserted first because reading a missing key of a constant JSON object is undefined. The key
  // has to be there with an explicit null, not be left out.
  ASSERT_TRUE(body.contains("idfv"));
  EXPECT_TRUE(body["idfv"].is_null());
  EXPECT_EQ(body["app_id"], engine::Application::identifier());
  // JSON arrays compare element by element, so the order of the kinds is checked too.
  EXPECT_EQ(body["ad_units"], (nlohmann::json{"banner", "video", "interstitial", "rewarded"}));
  EXPECT_TRUE(body["device_region"].is_string());
  EXPECT_TRUE(body["device_language"].is_string());
  for (AdUnit kind : {AdUnit::Banner, AdUnit::EmbeddedSquare, AdUnit::Interstitial})
    EXPECT_TRUE(service.GetAdUnitController(kind)->IsAvailable());
  for (const char* kind : {"Banner", "EmbeddedSquare", "Interstitial", "Rewarded"})
    EXPECT_TRUE(Logged(std::string("[CP] Received waterfalls for ") + kind + ". Entries: 3")) << kind;
  EXPECT_TRUE(Logged("[CP] Finished setting waterfalls data for Banner"));
  EXPECT_TRUE(Logged("Initializing vopa waterfall source"));
}

TEST_F(CrossPromoTest, UnknownConsentWaitsThenGrantedFetchesTheIdentifierAndQueries) {
  auto& service = Start(Config());
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(vopa->QueueRequests(), 0) << "no request while the consent is undecided";

  auto* consent = Norvel::Core::GetService<Norvel::Privacy::IConsentService>();
  ASSERT_NE(consent, nullptr);
  // Storing the status does not start the query by itself, and neither does the notice for
  // analytics. The count stays at 0 until the notice for the advertising identifier is raised
  // below.
  consent->SetConsentStatus(ConsentType::AdvertisingIdentifier, ConsentStatus::Granted);
  consent->ConsentStatusChanged.Invoke(ConsentType::Analytics, ConsentStatus::Granted);  // ignored
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(vopa->QueueRequests(), 0);
  consent->ConsentStatusChanged.Invoke(ConsentType::AdvertisingIdentifier, ConsentStatus::Granted);
  ASSERT_TRUE(PumpUntil([&] { return vopa->QueueRequests() == 1; }));
  const auto body = QueueBodies().at(0);
  EXPECT_NE(body["idfa"], kZeroIdfa) << "the simulated device's identifier is sent once allowed";
  // 32 hex digits and 4 hyphens, the usual text form of such an identifier.
  EXPECT_EQ(body["idfa"].get<std::string>().size(), 36u);
  ASSERT_TRUE(PumpUntil([&] { return service.GetAdUnitController(AdUnit::Banner)->IsAvailable(); }));
  for (int i = 0; i < 30; ++i) Frame();
  // Thirty more frames after the delivery must not bring a second request.
  EXPECT_EQ(vopa->QueueRequests(), 1) << "one query per start";
}

TEST_F(CrossPromoTest, OnlyTheKindsAskedForAreRequestedAndDelivered) {
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  // Interstitials are not mentioned and stay on by default, so they are the one kind left to ask
  // for.
  auto& service = Start(Config({{"queryForBanners", false},
                                {"queryForEmbeddedSquare", false},
                                {"queryForRewarded", false}}));
  ASSERT_TRUE(PumpUntil([&] { return service.GetAdUnitController(AdUnit::Interstitial)->IsAvailable(); }));
  // Braces around a single string make a JSON array of one element here, not a plain string.
  EXPECT_EQ(QueueBodies().at(0)["ad_units"], (nlohmann::json{"interstitial"}));
  EXPECT_FALSE(service.GetAdUnitController(AdUnit::Banner)->IsAvailable());
}

TEST_F(CrossPromoTest, NoKindAskedForMeansNoQuery) {
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  Start(Config({{"queryForBanners", false},
                {"queryForEmbeddedSquare", false},
                {"queryForInterstitials", false},
                {"queryForRewarded", false}}));
  // The log line is awaited first, as a count of zero would also hold before the source had run at
  // all.
  ASSERT_TRUE(PumpUntil([&] { return Logged("[vopa] There's no ad unit for which 'Use' is marked as 'true'"); }));
  EXPECT_EQ(vopa->QueueRequests(), 0);
}

TEST_F(CrossPromoTest, ServerFailuresRetryThreeSecondsApartOnTheEngineClock) {
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  vopa->SetMode(tools::VopaServerMode::Unavailable, 2);  // 503, 503, then a normal answer
  auto& service = Start(Config());
  // The engine time of each failure report and of each next attempt: the wait between them is the
  // connector's own (how long the server takes to answer is not).
  std::vector<double> failures, attempts;
  // Each check stamps the log lines that are new since the last one with the current engine time.
  // The loops catch up when more than one line arrived in between. A stamp can lag slightly behind
  // its event, which is why the waits are compared with a tolerance of 0.05 s.
  ASSERT_TRUE(PumpUntil([&] {
    const double now = engine::Time::realtimeSinceStartup();
    while (static_cast<int>(failures.size()) < CountLines("[vopa] Could not fetch data from server")) failures.push_back(now);
    while (static_cast<int>(attempts.size()) < CountLines("Querying ")) attempts.push_back(now);
    return service.GetAdUnitController(AdUnit::Banner)->IsAvailable();
  }));
  // Two failures and three attempts interleave as attempt, failure, attempt, failure, attempt.
  // Each wait therefore runs from failure i to attempt i + 1, and the sizes are asserted before
  // those elements are read.
  ASSERT_EQ(attempts.size(), 3u);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NEAR(attempts[1] - failures[0], 3.0, 0.05);
  EXPECT_NEAR(attempts[2] - failures[1], 3.0, 0.05);
  EXPECT_EQ(vopa->QueueRequests(), 3);
  EXPECT_EQ(CountLines("[vopa] Could not fetch data from server on attempt"), 2);
  EXPECT_TRUE(Logged("Http return code: ServiceUnavailable. Waiting 3 seconds to retry."));
  EXPECT_TRUE(Logged("on attempt 3 of 3"));
}

TEST_F(CrossPromoTest, ThreeFailuresEndTheQueryWithAnError) {
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  // Given no count, the mode stays on, so every attempt gets the same failure.
  vopa->SetMode(tools::VopaServerMode::Unavailable);
  Start(Config());
  ASSERT_TRUE(PumpUntil([&] { return Logged("[vopa] Could not fetch queue data after 3 failed attempts."); }));
  // Frames beyond the final error, to show that no fourth request is made.
  for (int i = 0; i < 400; ++i) Frame();
  EXPECT_EQ(vopa->QueueRequests(), 3);
}

TEST_F(CrossPromoTest, AQueueAnswerThatBreaksOffIsAFailedAttemptAndRetried) {
  const std::string json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  struct Case {
    const char* what;
    std::string answer;
  };
  // All three claim status 200 and break elsewhere. The first promises 500 bytes and sends 11, the
  // second announces close to 100 GB, and the third carries a header of 307200 letters.
  const Case cases[] = {
      {"a body shorter than its length", json + "Content-Length: 500\r\n\r\n{\"app\": \"x\""},
      {"an answer over the size limit", json + "Content-Length: 99999999999\r\n\r\n{}"},
      {"an over-long header",
       json + "X-Padding: " + std::string(300 * 1024, 'a') + "\r\nContent-Length: 2\r\n\r\n{}"},
  };
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts the framework anew and with an empty console. Otherwise the service of the
    // previous case would still be there, and its lines would be counted towards the three
    // attempts.
    Norvel::Core::ResetForTests();
    rt.console.Clear();
    testhttp::RawServer server(c.answer);
    Start(Config({{"serviceUrl", server.Url("/")}}));
    ASSERT_TRUE(
        PumpUntil([&] { return Logged("[vopa] Could not fetch queue data after 3 failed attempts."); }));
    EXPECT_EQ(CountLines("Querying "), 3);
    EXPECT_EQ(CountLines("[vopa] Could not fetch data from server on attempt"), 3);
    // A body that broke off must count as a failed attempt, not as a success that happens to have
    // no body.
    EXPECT_FALSE(Logged("Queue response was successful, but the response body is null!"));
  }
}

struct ErrorCase {
  tools::VopaServerMode mode;
  const char* logged;
};

class VopaErrorAnswers : public CrossPromoTest, public ::testing::WithParamInterface<ErrorCase> {};

// Unlike a 503, these answers are final: one request, no delivery to any kind. The extra frames
// after the log line give a retry the chance to show itself.
TEST_P(VopaErrorAnswers, AreNotRetriedAndDeliverNothing) {
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  vopa->SetMode(GetParam().mode);
  auto& service = Start(Config());
  ASSERT_TRUE(PumpUntil([&] { return Logged(GetParam().logged); }));
  for (int i = 0; i < 400; ++i) Frame();
  EXPECT_EQ(vopa->QueueRequests(), 1);
  for (AdUnit kind : {AdUnit::Banner, AdUnit::EmbeddedSquare, AdUnit::Interstitial, AdUnit::Rewarded})
    EXPECT_FALSE(service.GetAdUnitController(kind)->IsAvailable());
}

// The first expected text runs into the opening brace of the request, so it also checks that the
// body sent is logged straight after the message.
INSTANTIATE_TEST_SUITE_P(
    Answers, VopaErrorAnswers,
    ::testing::Values(
        ErrorCase{tools::VopaServerMode::BadRequest, "[vopa] Bad Request. No retry attempts will be made.\nRequest sent:{"},
        ErrorCase{tools::VopaServerMode::NoContent,
                  "[vopa] queue request was successful, but no content is available for this app."}));

TEST_F(CrossPromoTest, AnAnswerForAnotherAppIsWarnedAboutAndStillUsed) {
  // The fixture's server is replaced before Config() is called, so that the service is started
  // against the new one.
  vopa.reset();
  vopa = std::make_unique<tools::VopaDevServer>(tools::VopaServerOptions{
      .creativesDir = SANDBASH_SOURCE_CREATIVES_DIR, .appIdOverride = "com.other.app", .log = [](const std::string&) {}});
  std::string error;
  ASSERT_TRUE(vopa->Start(error)) << error;
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  auto& service = Start(Config());
  ASSERT_TRUE(PumpUntil([&] { return service.GetAdUnitController(AdUnit::Banner)->IsAvailable(); }));
  // The mismatch is only reported. The banner controller was already available by this point, so
  // the answer was used all the same.
  EXPECT_TRUE(Logged("[vopa] Queue response has a different app id than queried!. Queried: `" +
                     engine::Application::identifier() + "` Got: `com.other.app`"));
}

TEST_F(CrossPromoTest, AnUnreachableServerIsOneErrorWithoutRetry) {
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  // The configuration text is built while the server still exists, since it names that server's
  // address.
  const std::string config = Config();
  vopa.reset();  // nothing listens at the configured address any more
  Start(config);
  ASSERT_TRUE(PumpUntil([&] { return Logged("[vopa] Exception during communication with server.\n"); }));
  // A failed connection ends the query at the first attempt, whereas a 503 answer is tried three
  // times.
  EXPECT_EQ(CountLines("Querying "), 1);
}

// A consent service whose advertising-identifier status the test sets, also to values no real one has.
class ScriptedConsent final : public Norvel::CoreService, public Norvel::Privacy::IConsentService {
 public:
  static constexpr const char* kFullName = "Test.ScriptedConsent";
  // Static, so the test can set it without holding the instance that the registry creates. It also
  // outlives that instance and has to be reset by whoever changes it.
  static inline ConsentStatus advertising = ConsentStatus::Unknown;
  ConsentStatus GetConsentStatus(ConsentType t) override {
    return t == ConsentType::AdvertisingIdentifier ? advertising : ConsentStatus::Unknown;
  }
  void SetConsentStatus(ConsentType, ConsentStatus) override {}
  engine::Task<Norvel::Privacy::ConsentViewResult> AskForConsentAsync(ConsentType) override {
    co_return Norvel::Privacy::ConsentViewResult::FromError("not here");
  }
  engine::Task<Norvel::Privacy::ConsentViewResult> OpenConsentManagementAsync() override {
    co_return Norvel::Privacy::ConsentViewResult::FromError("not here");
  }
};

TEST(VopaImpressionTargetTest, AnUnknownConsentStatusIsReportedAndTheTargetStillListens) {
  test_support::TestRuntime rt;
  framework_test::ResetFrameworkState();
  // Only this consent service: the framework's own may be registered by an earlier test of the program.
  Norvel::ServiceTypeRegistry::Unregister("Norvel.Privacy.ConsentService");
  Norvel::ServiceTypeRegistry::RegisterInterface(
      {.fullName = std::string(Norvel::Privacy::IConsentService::kFullName)});
  Norvel::ServiceTypeRegistry::RegisterService<ScriptedConsent>(
      {.fullName = ScriptedConsent::kFullName,
       .interfaces = {std::string(Norvel::Privacy::IConsentService::kFullName)}});
  ASSERT_TRUE(Norvel::Core::Config().LoadFromText("{}", "test config"));
  // Empty until the callback has run, so a start that never finished and one that failed are told
  // apart.
  std::optional<bool> started;
  Norvel::Core::Initialize([&](bool ok) { started = ok; });
  for (int i = 0; i < 60 && !started; ++i) rt.Frames(1);
  ASSERT_TRUE(started.value_or(false));
  auto* consent = Norvel::Core::GetService<ScriptedConsent>();
  ASSERT_NE(consent, nullptr);
  // The target is meant to see the scripted service, so looking it up by its interface must give
  // this very object.
  ASSERT_EQ(Norvel::Core::GetService<Norvel::Privacy::IConsentService>(), consent);
  // A number outside the statuses the service normally reports, set only once the core has
  // started.
  ScriptedConsent::advertising = static_cast<ConsentStatus>(7);
  // Other parts may already listen, so the checks below count relative to this number.
  const std::size_t listeners = consent->ConsentStatusChanged.Count();
  {
    Norvel::CrossPromo::Vopa::VopaImpressionTarget target;
    // With throwing switched on the bad status leaves Initialize as an exception, yet the listener
    // is already added by then. Deinitialize must therefore still be called after a failed
    // Initialize, or the listener would stay behind.
    Norvel::Exceptions::SetThrowExceptions(true);
    EXPECT_THROW(target.Initialize(), std::exception);
    Norvel::Exceptions::SetThrowExceptions(false);
    EXPECT_EQ(consent->ConsentStatusChanged.Count(), listeners + 1) << "it listens in every case";
    target.Deinitialize();
    EXPECT_EQ(consent->ConsentStatusChanged.Count(), listeners);
    target.Initialize();  // the policy off: reported as an error, and listening again
    EXPECT_TRUE(rt.console.Contains("Not a consent status."));
    EXPECT_EQ(consent->ConsentStatusChanged.Count(), listeners + 1);
    target.Deinitialize();
  }
  // The static status, the core and the registration would otherwise carry over into later tests
  // of the same program.
  ScriptedConsent::advertising = ConsentStatus::Unknown;
  Norvel::Core::ResetForTests();
  Norvel::ServiceTypeRegistry::Unregister(ScriptedConsent::kFullName);
}

TEST(VopaConfigNodeTest, AServerOverrideMovesTheDefaultBannerPageAlongButKeepsAConfiguredOne) {
  using Norvel::CrossPromo::Vopa::VopaConfigNode;
  struct Case {
    std::string configured, expected;
  };
  // The default page and an empty setting both become the override followed by
  // /creatives/banner.html. A page configured elsewhere is left untouched.
  const Case cases[] = {
      {std::string(VopaConfigNode::kDefaultBannerHtmlContainer),
       "http://127.0.0.1:8470/creatives/banner.html"},
      {"", "http://127.0.0.1:8470/creatives/banner.html"},
      {"https://cdn.example.org/own/banner.html", "https://cdn.example.org/own/banner.html"},
  };
  VopaConfigNode::SetServiceUrlOverride("http://127.0.0.1:8470");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    VopaConfigNode node;
    node.bannerHtmlContainer = c.configured;
    // The override takes effect here, not when the node is created or its field is set.
    node.Validate();
    EXPECT_EQ(node.serviceUrl, "http://127.0.0.1:8470");
    EXPECT_EQ(node.bannerHtmlContainer, c.expected);
  }
  // The override is shared by all nodes, so it must not stay set for later tests.
  VopaConfigNode::SetServiceUrlOverride("");
}

TEST(VopaRecordsTest, NullStringsAreWrittenAndUnknownKeysIgnored) {
  Norvel::CrossPromo::Vopa::EventPayload event;
  event.eventType = "display";
  const auto j = event.ToJson();
  // A string that was never set is written as a key with null, so the receiver always finds the
  // key.
  EXPECT_TRUE(j.contains("tracking_idfv"));
  EXPECT_TRUE(j["tracking_idfv"].is_null());
  EXPECT_EQ(j["event_type"], "display");

  using Norvel::CrossPromo::Vopa::QueueResponse;
  // A valid JSON null and text that is no JSON both give an empty result without throwing.
  EXPECT_FALSE(QueueResponse::Parse("null").has_value());
  EXPECT_FALSE(QueueResponse::Parse("not json").has_value());
  const auto r = QueueResponse::Parse(
      R"({"app":"a","extra":1,"ad_units":{"banner":[{"app_id":"x","assets":{"standard":"s.png","ipad":null}}]}})");
  // Each step is checked before the next one looks inside it, and a missing level stops the test
  // here.
  ASSERT_TRUE(r && r->queueAdUnits && r->queueAdUnits->banners);
  EXPECT_EQ(r->queueAdUnits->banners->at(0).banner.standardBannerUrl, "s.png");
  // A kind missing from the answer stays unset, which is not the same as an empty list.
  EXPECT_FALSE(r->queueAdUnits->interstitials.has_value());
  // Well-formed JSON with the wrong type inside throws instead of giving an empty result, so a
  // caller has to deal with both.
  EXPECT_THROW(QueueResponse::Parse(R"({"ad_units":{"banner":"nope"}})"), std::runtime_error);
}

// A creative that cannot be cached says why: here a file stands where the cache's folder belongs.
TEST_F(CrossPromoTest, ACreativeThatCannotBeCachedIsLoggedWithTheReason) {
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  const auto temp = engine::Application::persistentDataPath() / "Temp";
  // Only the parent folder is made, because the name Temp itself has to be taken by a file.
  std::filesystem::create_directories(temp.parent_path());
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // service starts.
  std::ofstream(temp) << "not a folder";
  Start(Config());
  ASSERT_TRUE(PumpUntil([&] { return Logged("[CP] Could not download asset"); }));
  EXPECT_TRUE(Logged(temp.string() + " is a file, not a folder"));
  // The file in the way must survive: the cache reports it and does not replace it.
  EXPECT_TRUE(std::filesystem::is_regular_file(temp));
}

}  // namespace
}  // namespace crosspromo_test
