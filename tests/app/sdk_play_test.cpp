// Headless plays with the SDK: analytics follow the player's consent, and a scripted stay in the
// background brings the application back and fetches the remote parameters again.
#include "app/CommandLineRun.h"
#include "app/StartupHooks.h"
#include "engine/core/Runtime.h"
#include "platform/standins/AnalyticsStandIn.h"
#include "platform/standins/privacy/NativeAdvertisementsStandIn.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

struct DeviceAnswers final : engine::System {
  void BeginFrame() override {
    platform::standins::NativeAdvertisementsStandIn::Instance()->WaitForAnswers();
  }
};

class SdkPlay : public ::testing::Test {
 protected:
  // The process id in the folder's name keeps test processes running side by side out of each
  // other's files. Tests within one process reuse the path, which works because the destructor
  // removes it.
  SdkPlay()
      : dir_(std::filesystem::temp_directory_path() / ("sandbash_sdk_play_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    // The simulated device answers the advertising-info request on a thread of its own; taking its answer
    // at every frame's start puts the consent popup, and all that follows it, on the engine's clock.
    app::StartupHooks::Add(
        {.name = "test: device answers",
         .order = app::StartupHooks::kFramework + 5,
         .start = [] { engine::Runtime::Current().AddSystem(std::make_unique<DeviceAnswers>()); },
         .stop = {}});
  }
  ~SdkPlay() override {
    app_test::ClearAppSeams();
    std::filesystem::remove_all(dir_);
  }
  // `persistent` names a subfolder of the test's own, so runs given different names share no
  // settings, logs or events. Only the exit code comes back; a test that needs the error text
  // calls RunSandbash itself.
  int Play(const std::string& persistent, std::vector<std::string> args) {
    args.insert(args.begin(), {"play", "--persistent-dir", (dir_ / persistent).string(), "--seconds", "4"});
    return app_test::RunSandbash(std::move(args)).code;
  }
  std::vector<platform::standins::AnalyticsStandIn::Event> Events(const std::string& persistent) {
    std::string error;
    return platform::standins::AnalyticsStandIn::ReadEvents(dir_ / persistent / "Analytics" / "events.jsonl",
                                                            error);
  }
  // A log that does not exist reads as an empty string, so the caller's search fails instead of
  // this throwing.
  std::string Log(const std::string& persistent) {
    std::ifstream in(dir_ / persistent / "Logs" / "console.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir_;
};

TEST_F(SdkPlay, AnalyticsFollowTheConsentOfEachRun) {
  // Nothing in this run answers the popup, so the decision stays open for all four seconds.
  ASSERT_EQ(Play("waiting", {"--consent", "wait"}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "waiting" / "Analytics" / "events.jsonl"))
      << "nothing the player did not allow";
  // Accepting at 1 s of 4 leaves three seconds for the held events to be written.
  ASSERT_EQ(Play("accepting", {"--consent", "accept-after=1"}), 0);
  const auto events = Events("accepting");
  ASSERT_FALSE(events.empty());
  bool levelStart = false;
  for (const auto& e : events) {
    levelStart |= e.name == "level_start";
    // Only one run writes to this folder, so a second id would mean that a run had changed its id
    // midway.
    EXPECT_EQ(e.runId, events.front().runId);
    EXPECT_FALSE(e.wallTime.empty());
  }
  EXPECT_TRUE(levelStart) << "held from before the decision, written after it";
}

TEST_F(SdkPlay, ABackgroundStayFetchesTheRemoteParametersAgain) {
  const auto remote = dir_ / "remote.json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // run reads it. Its single key is why the log line counts 1 value.
  std::ofstream(remote) << R"({"VopaBannerInterval": "9"})";
  // The stay starts at 2.5 s and lasts 0.5 s, so the app is back at 3 s with a second left for the
  // new fetch.
  ASSERT_EQ(Play("background", {"--consent", "accept-after=0.5", "--remote-config", remote.string(),
                                "--background-at", "2.5:0.5"}),
            0);
  const std::string log = Log("background");
  constexpr std::string_view kFetched = "FirebaseRemoteConfig: fetched 1 values";
  const auto first = log.find(kFetched);
  ASSERT_NE(first, std::string::npos) << log;
  // The privacy popup paused the app before the first fetch; the stay in the background comes after it.
  const auto paused = log.find("QXSDK: application paused", first);
  const auto resumed = log.find("QXSDK: application resumed", first);
  ASSERT_NE(paused, std::string::npos);
  ASSERT_NE(resumed, std::string::npos);
  // Searching from the resume onwards keeps the first fetch from matching again.
  EXPECT_NE(log.find(kFetched, resumed), std::string::npos) << "the return fetches again";
  EXPECT_EQ(Play("bad", {"--background-at", "soon"}), 2);
}

}  // namespace

namespace {

TEST_F(SdkPlay, SpecialFilesAndDeepJsonAreRefusedAtOnceWithTheirExitCodes) {
  const auto fifo = dir_ / "fifo";
  // No process ever writes to this pipe, so a plain open for reading would block and hang the
  // test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto deepLevel = dir_ / "deep.json";
  {
    // The inner block closes the stream, flushing the whole level to disk before a run loads it.
    std::ofstream out(deepLevel);
    // The brackets balance, 200000 opened and 200000 closed, so the depth is what gets refused and
    // not a syntax error.
    out << R"({"objects": [{"name": "A", "components": [{"type": "X", "v": )" << std::string(200000, '[')
        << std::string(200000, ']') << "}]}]}";
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {"an endless input script", {"--input", "/dev/zero"}, 1, "is not a regular file"},
      {"a fifo as the input script", {"--input", fifo.string()}, 1, "is not a regular file"},
      {"endless remote parameters", {"--remote-config", "/dev/zero"}, 2, "is not a regular file"},
      {"a fifo to record to", {"--record", fifo.string()}, 2, "is not a regular file"},
      {"a device as the level", {"--level", "/dev/zero"}, 1, "not a regular file (/dev/zero)"},
      {"a level nested 200000 deep", {"--level", deepLevel.string()}, 1, "nested deeper than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"play", "--persistent-dir", (dir_ / "p").string(), "--seconds", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = app_test::RunSandbash(args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_F(SdkPlay, ConversionDataNestedTooDeeplyAreRefusedAtTheStart) {
  // Two well-formed shapes, nested arrays and nested objects around a 1, each 60000 levels deep
  // against the limit of 16.
  for (const std::string& deep : {std::string(60000, '[') + std::string(60000, ']'),
                                  [] {
                                    std::string s;
                                    for (int i = 0; i < 60000; ++i) s += "{\"a\":";
                                    return s + "1" + std::string(60000, '}');
                                  }()}) {
    const auto r = app_test::RunSandbash({"play", "--persistent-dir", (dir_ / "deep").string(), "--seconds", "1",
                                          "--conversion-data", deep});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("the conversion data is nested deeper than 16 levels"), std::string::npos) << r.err;
  }
}

}  // namespace
