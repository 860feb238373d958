// Remote parameters: fetched values replace the map and override local ones, a failure keeps the map,
// the JSON receiver, and the desktop plug-in's sources and minimum fetch interval.
#include "SdkTestFixture.h"

#include "platform/android/JavaClassRegistry.h"
#include "platform/android/JavaInstance.h"
#include "platform_http/LocalHttpServer.h"

#include <chrono>
#include <future>

namespace sdk_test {
namespace {

using Tarvik::HyperCasual::FirebaseRemoteConfig;

// Counts the answers of remote fetches through the two class-wide events. The remote component
// appears once analytics consent is decided on a running SDK, so tests configure the source first,
// then start, then grant consent. A further fetch goes through FetchAgain.
class RemoteConfig : public SdkFixture {
 protected:
  // The SDK with analytics consent, its remote configuration initialised and its first fetch answered.
  void StartFetched() {
    Start();
    DecideAnalytics(ConsentStatus::Granted);
    // Fetched means that an answer came, including a failure; FirebaseConfigReady is the one that
    // tells a success.
    RunUntil([] { return FirebaseRemoteConfig::FirebaseConfigFetched(); }, 5);
    ASSERT_TRUE(FirebaseRemoteConfig::FirebaseConfigFetched());
  }
  void FetchAgain() {
    // Taken before the fetch, as the answer may come at once. Summing both counters lets a failed
    // fetch end the wait too. The wait gives up quietly after 5 seconds, so callers check the
    // counters.
    const int before = successes.count + failures.count;
    FirebaseRemoteConfig::FetchFirebaseRemoteConfig();
    RunUntil([&] { return successes.count + failures.count > before; }, 5);
  }
  void SetUp() override {
    SdkFixture::SetUp();  // clears the class-wide events: count from here on
    successes_.emplace(FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent);
    failures_.emplace(FirebaseRemoteConfig::FirebaseRemoteConfigFetchedFailEvent);
  }
  // Optional so that the counters are attached in SetUp and not with the fixture's construction.
  // They are built in place, which keeps the pointer captured by their handlers valid.
  std::optional<Counter> successes_, failures_;
  Counter& successes = *successes_;
  Counter& failures = *failures_;
};

TEST_F(RemoteConfig, FetchedValuesReplaceTheMapAndAFailureKeepsIt) {
  auto config = BaseConfig();
  config["VopaBannerInterval"] = "4";
  WriteConfig(config);
  const auto file =
      data.Write("remote.json", R"({"VopaBannerInterval": "9", "TESTER_GUI_ON": "FALSE", "count": 3})");
  // Set before consent is given, since that sets off the first fetch.
  standins::RemoteConfigStandIn::Configure({.source = file.string()});
  Start();
  EXPECT_EQ(FirebaseRemoteConfig::GetValueForKey("VopaBannerInterval"), "") << "no component yet";
  // With no remote value the property list answers; after the fetch the remote "9" wins over the
  // local "4".
  EXPECT_EQ(QXSDK::GetParameter("VopaBannerInterval"), "4");
  DecideAnalytics(ConsentStatus::Granted);
  FirebaseRemoteConfig::TestMode();  // no minimum interval between fetches
  RunUntil([] { return FirebaseRemoteConfig::FirebaseConfigReady(); }, 5);
  ASSERT_EQ(successes.count, 1);
  EXPECT_EQ(QXSDK::GetParameter("VopaBannerInterval"), "9");
  EXPECT_EQ(QXSDK::GetRemoteParameter("count"), "3") << "numbers become their text";
  // A new fetch replaces the whole map.
  data.Write("remote.json", R"({"other": "x"})");
  FetchAgain();
  EXPECT_EQ(successes.count, 2);
  EXPECT_EQ(QXSDK::GetParameter("VopaBannerInterval"), "4") << "gone remotely: the local value again";
  EXPECT_EQ(QXSDK::GetRemoteParameter("other"), "x");
  // A failure keeps what was there.
  for (const char* broken : {"[1, 2]", "not json", R"({"nested": {"a": 1}})"}) {
    SCOPED_TRACE(broken);
    data.Write("remote.json", broken);
    FetchAgain();
    EXPECT_EQ(QXSDK::GetRemoteParameter("other"), "x");
    EXPECT_TRUE(FirebaseRemoteConfig::FirebaseConfigReady());
  }
  EXPECT_EQ(failures.count, 3);
  // An empty answer empties the map and is still a success.
  data.Write("remote.json", "{}");
  FetchAgain();
  EXPECT_EQ(successes.count, 3);
  EXPECT_TRUE(FirebaseRemoteConfig::instance->remoteConfigs().empty());
}

TEST_F(RemoteConfig, TheJsonReceiverTakesAFlatObject) {
  standins::RemoteConfigStandIn::Configure({.source = data.Write("remote.json", R"({"a": "1"})").string()});
  StartFetched();
  auto* component = FirebaseRemoteConfig::instance;
  ASSERT_NE(component, nullptr);
  // Replaces the map as a fetch does, so "a" is gone afterwards. Booleans become "true" in lower
  // case, unlike the "True" of a property list.
  component->ConfigJsonReceiver(R"({"interval": 5, "on": true, "name": "x"})");
  EXPECT_EQ(FirebaseRemoteConfig::GetValueForKey("interval"), "5");
  EXPECT_EQ(FirebaseRemoteConfig::GetValueForKey("on"), "true");
  EXPECT_EQ(FirebaseRemoteConfig::GetValueForKey("a"), "");
  const int before = successes.count;
  // Counts as a success without touching the map: "name" is still there.
  component->ConfigJsonReceiver("");
  EXPECT_EQ(successes.count, before + 1) << "an empty text is still a success";
  EXPECT_EQ(FirebaseRemoteConfig::GetValueForKey("name"), "x");
  component->ConfigJsonReceiver("[not an object");
  EXPECT_EQ(successes.count, before + 1);
  EXPECT_EQ(failures.count, 1) << "a text that carries no values is no success";
  EXPECT_EQ(FirebaseRemoteConfig::GetValueForKey("name"), "x");
}

TEST_F(RemoteConfig, TheDesktopPlugInFetchesOverHttpAndHonoursTheMinimumInterval) {
  testhttp::LocalHttpServer server;
  server.Serve("/remote.json", R"({"VopaRewardedInterval": "7"})", "application/json");
  server.Start();
  standins::RemoteConfigStandIn::Configure({.source = server.Url("/remote.json")});
  StartFetched();
  EXPECT_EQ(QXSDK::GetParameter("VopaRewardedInterval"), "7");
  // SourceReads counts real reads of the source, which tells a fetch answered from kept values
  // from one that went to the server.
  EXPECT_EQ(standins::RemoteConfigStandIn::SourceReads(), 1);
  // Succeeds from the values already held, so the success count rises while the number of reads
  // stays at 1.
  FetchAgain();
  EXPECT_EQ(successes.count, 2);
  EXPECT_EQ(standins::RemoteConfigStandIn::SourceReads(), 1)
      << "inside the hour the values are not read again";
  FirebaseRemoteConfig::TestMode();
  RunSeconds(1);
  FetchAgain();
  EXPECT_EQ(standins::RemoteConfigStandIn::SourceReads(), 2);
  // A server that answers with an error is a failed fetch.
  standins::RemoteConfigStandIn::Configure({.source = server.Url("/status/500")});
  FetchAgain();
  EXPECT_EQ(failures.count, 1);
  // The failed fetch leaves the last good value in place.
  EXPECT_EQ(QXSDK::GetParameter("VopaRewardedInterval"), "7");
  server.Stop();
}

TEST_F(RemoteConfig, HostileSourcesFailTheFetchAndKeepTheValues) {
  // Valid brackets, but 100000 deep: the reader has to stop at its depth limit with a message,
  // where unbounded recursion could exhaust the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"nested far too deep", R"({"a": )" + deep + "}", "nested deeper than"},
      {"a nested value", R"({"a": {"b": 1}})", "is not a single value"},
      {"an array", "[1, 2]", "not a JSON object"},
      {"text after the object", R"({"a": "1"} x)", "not valid JSON"},
  };
  standins::RemoteConfigStandIn::Configure({.source = data.Write("remote.json", R"({"kept": "1"})").string()});
  StartFetched();
  // Without this the fetches below would fall inside the minimum interval and not read the changed
  // file.
  FirebaseRemoteConfig::TestMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data.Write("remote.json", c.text);
    // A capture for each row, so the expected reason cannot come from an earlier one.
    test_support::ConsoleCapture console;
    const int before = failures.count;
    FetchAgain();
    EXPECT_EQ(failures.count, before + 1);
    EXPECT_TRUE(console.Contains(c.why));
    EXPECT_EQ(QXSDK::GetRemoteParameter("kept"), "1");
  }
}

TEST_F(RemoteConfig, ManyKeysKeepTheirOrderAndTheLastValueOfARepeatedKey) {
  std::string text = "{";
  // Every pair ends in a comma because the next line always adds more members. That line repeats
  // "k7", which makes the duplicate.
  for (int i = 0; i < 50000; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  text += R"("k7": "again", "f": 0.5, "n": null, "t": true})";
  std::vector<std::pair<std::string, std::string>> values;
  std::string error;
  ASSERT_TRUE(standins::RemoteConfigStandIn::ParseValues(text, values, error)) << error;
  // 50000 numbered keys plus "f", "n" and "t"; the repeated "k7" takes no new place.
  ASSERT_EQ(values.size(), 50003u);
  EXPECT_EQ(values[7], (std::pair<std::string, std::string>{"k7", "again"})) << "first place, last value";
  EXPECT_EQ(values[49999].first, "k49999");
  EXPECT_EQ(values[50000], (std::pair<std::string, std::string>{"f", "0.5"}));
  EXPECT_EQ(values[50001].second, "null");
  EXPECT_EQ(values[50002].second, "true");
}

TEST_F(RemoteConfig, SpecialFilesAreRefusedAsSources) {
  std::string error;
  // An endless device would never finish being read, so a source must be a regular file. The
  // directory below is refused as well.
  EXPECT_FALSE(standins::RemoteConfigStandIn::CheckSource("/dev/zero", error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(standins::RemoteConfigStandIn::CheckSource(data.path().string(), error));
  EXPECT_TRUE(standins::RemoteConfigStandIn::CheckSource((data.path() / "missing.json").string(), error))
      << "a missing file is the fetch's failure to report";
  // An address passes without being contacted: nothing needs to answer there.
  EXPECT_TRUE(standins::RemoteConfigStandIn::CheckSource("http://127.0.0.1:1/x", error));
}

// Runtimes like a windowed run's: stand-ins answer on threads and frames go at the wall clock's pace.
class WindowedRemoteConfig : public RemoteConfig {
 protected:
  // Runs before the first fixture of the suite is constructed, in time for its runtime to read the
  // flag. It is set back afterwards because the static is shared with the suites that run later in
  // the same process.
  static void SetUpTestSuite() { headlessRuntime = false; }
  static void TearDownTestSuite() { headlessRuntime = true; }
};

TEST_F(WindowedRemoteConfig, ASlowServerNeverHoldsAFrame) {
  testhttp::LocalHttpServer server;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  // The handler blocks on the gate, so the test decides when the answer leaves. A shared future is
  // used because the stored handler must be copyable and may be called more than once.
  server.server().Get("/slow.json", [opened](const httplib::Request&, httplib::Response& res) {
    opened.wait();
    res.set_content(R"({"VopaRewardedInterval": "8"})", "application/json");
  });
  server.Start();
  // The timeout is longer than the 15 seconds allowed below: a frame that waited for the held
  // answer would be stuck for up to 20 seconds and break that limit.
  standins::RemoteConfigStandIn::Configure({.source = server.Url("/slow.json"), .httpTimeoutMs = 20000});
  Start();
  DecideAnalytics(ConsentStatus::Granted);
  // Well past the answer's due time, with the server still holding its answer: the frames went on.
  const auto before = std::chrono::steady_clock::now();
  RunSeconds(2);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15)) << "a frame waited for the server";
  EXPECT_EQ(successes.count + failures.count, 0);
  // Opened before the server is stopped, since its handler is still waiting on the gate.
  gate.set_value();
  // Bounded by a number of frames, so a lost answer ends in a failed expectation and not in an
  // endless loop.
  for (int i = 0; i < 2000000 && successes.count + failures.count == 0; ++i) Frame();
  EXPECT_EQ(successes.count, 1);
  EXPECT_EQ(QXSDK::GetParameter("VopaRewardedInterval"), "8");
  server.Stop();
}

TEST_F(RemoteConfig, AnEntryThatCannotBeReadFailsTheFetchAndKeepsWhatWasCopied) {
  StartFetched();  // no source: the first fetch failed
  // The plug-in's list as a device might give it: the second entry carries no value.
  auto plugin = std::make_shared<platform::android::JavaInstance>("Test.RemoteConfigPlugin");
  plugin->AddMethod("getRemoteConfigs", [] {
    auto list = std::make_shared<platform::android::JavaInstance>("java.util.List");
    list->AddMethod("size", [] { return 3; });
    list->AddMethod("get", [](std::int32_t i) {
      auto entry = std::make_shared<platform::android::JavaInstance>("Entry");
      entry->SetFieldValue("key", "k" + std::to_string(i));
      // Entry 1 of 0 to 2 lacks its value: "k0" is copied, reading "k1" fails, and "k2" is not
      // reached.
      if (i != 1) entry->SetFieldValue("value", "v");
      return platform::android::AndroidJavaObject(entry);
    });
    return platform::android::AndroidJavaObject(list);
  });
  // Does nothing, so no answer arrives by itself and the test reports the success by calling
  // OnFetchSucceeded.
  plugin->AddMethod("fetch", [] {});
  platform::android::JavaClassDef def;
  def.Static("getInstance", [plugin] { return platform::android::AndroidJavaObject(plugin); });
  // Replaces the plug-in class while this object lives, so it has to stand before Initialize,
  // which fetches the instance.
  platform::android::ScopedJavaClass scoped(FirebaseRemoteConfig::kPluginClass, std::move(def));
  FirebaseRemoteConfig::Initialize();  // takes the scripted plug-in
  // The first fetch has already failed once, so the check is for one more.
  const int failed = failures.count;
  FirebaseRemoteConfig::instance->OnFetchSucceeded();
  EXPECT_EQ(failures.count, failed + 1);
  EXPECT_EQ(FirebaseRemoteConfig::GetValueForKey("k0"), "v");
  EXPECT_EQ(FirebaseRemoteConfig::GetValueForKey("k2"), "");
  EXPECT_FALSE(FirebaseRemoteConfig::FirebaseConfigReady());
}

TEST_F(RemoteConfig, AFailedInitialisationIsReportedAsAFailedFetch) {
  standins::RemoteConfigStandIn::Configure({.source = "", .failInitialization = true});
  // Attached before the start; otherwise an initialisation event raised during it would be missed.
  Counter initialised(FirebaseRemoteConfig::FirebaseRemoteConfigInitializedSuccessfulEvent);
  StartFetched();
  EXPECT_EQ(failures.count, 1);
  EXPECT_EQ(initialised.count, 0);
  EXPECT_FALSE(FirebaseRemoteConfig::FirebaseConfigReady());
}

// The overlay needs exactly "TRUE": the lower-case text does not create it, nor does a failed
// fetch.
TEST_F(RemoteConfig, TheTesterOverlayFollowsTheFirstFetchOnly) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"TESTER_GUI_ON": "TRUE"})", true}, {R"({"TESTER_GUI_ON": "true"})", false}, {"broken", false}};
  for (const auto& [answer, created] : cases) {
    SCOPED_TRACE(answer);
    // Each row needs its own first fetch, hence a full restart. The reset also clears the
    // class-wide events and with them this fixture's counters, so the rows rely on the fetched
    // state and not on counts.
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    standins::RemoteConfigStandIn::Reset();
    standins::RemoteConfigStandIn::Configure({.source = data.Write("remote.json", answer).string()});
    StartFetched();
    EXPECT_EQ(Child("TesterGUI") != nullptr, created);
  }
}

}  // namespace
}  // namespace sdk_test
