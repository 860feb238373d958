// The persistent settings store: types, persistence across restarts, atomic saves and damaged files.
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Runs the settings store against a separate folder for each test and checks what it keeps,
// writes, refuses and reports. The fixture points the application's persistent path at that folder
// and collects console messages other than Info, so a test can count the problems reported. Values
// enter through the setters, reach settings.json on Save or Shutdown, and are read back after a
// Reload, which plays the part of a new run. The later tests add competing threads and child
// processes that are killed while saving.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sandbash-settings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that ended early may have left a folder of the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Console::SetQuiet(true);
    Console::SetFileEnabled(false);
    sink_ = Console::AddSink([this](LogLevel level, std::string_view m, Handle) {
      if (level != LogLevel::Info) problems.push_back(std::string(m));
    });
    Application::Configure({}, dir_, dir_ / "cache", "com.sandbash.test");
  }
  // Shutdown may still write pending changes, so it runs while the path is configured and the
  // folder exists. The sink captures this and has to be removed before the fixture is gone.
  void TearDown() override {
    Settings::Shutdown();
    Application::Reset();
    Console::RemoveSink(sink_);
    Console::SetFileEnabled(true);
    Console::SetQuiet(false);
    fs::remove_all(dir_);
  }
  // What a new run of the program sees.
  static void Restart() {
    // Shutdown writes what is pending first; calling Reload alone would drop it.
    Settings::Shutdown();
    Settings::Reload();
  }
  void WriteStore(const std::string& text) {
    // The temporary stream is closed at the end of this statement, so Reload reads the complete
    // text.
    std::ofstream(Settings::FilePath()) << text;
    Settings::Reload();
  }
  std::vector<fs::path> Files() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    // Directory iteration has no fixed order, and the tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
  int sink_ = 0;
  std::vector<std::string> problems;
};

TEST_F(SettingsTest, ValuesSurviveARestartWithTheirTypes) {
  Settings::SetInt("countStartLvl0", 3);
  Settings::SetFloat("volume", 0.1f);
  Settings::SetString("jsonData", "{\"quoted\": \"ünïcödé\"}\n");
  // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot be
  // spelled as a plain negated literal.
  Settings::SetInt("negative", -2147483647 - 1);
  Settings::SetFloat("whole", 3.0f);  // must stay a float, not turn into an int
  ASSERT_TRUE(Settings::Save());
  Restart();
  EXPECT_EQ(Settings::GetInt("countStartLvl0"), 3);
  EXPECT_EQ(Settings::GetFloat("volume"), 0.1f);  // exact: no decimal rounding on the way
  EXPECT_EQ(Settings::GetString("jsonData"), "{\"quoted\": \"ünïcödé\"}\n");
  EXPECT_EQ(Settings::GetInt("negative"), -2147483647 - 1);
  EXPECT_EQ(Settings::GetFloat("whole", -1), 3.0f);
  // Reading with the wrong type gives the caller's default; 3.0 is not converted to 3.
  EXPECT_EQ(Settings::GetInt("whole", -1), -1);
  EXPECT_TRUE(problems.empty());
}

TEST_F(SettingsTest, AKeyHoldsOneTypeAtATime) {
  Settings::SetInt("k", 5);
  Settings::SetString("k", "text");  // replaces the int
  EXPECT_TRUE(Settings::HasKey("k"));
  // The int was replaced, and neither number getter tries to convert the text.
  EXPECT_EQ(Settings::GetInt("k", -1), -1);
  EXPECT_EQ(Settings::GetFloat("k", -1), -1.0f);
  EXPECT_EQ(Settings::GetString("k", "default"), "text");
  Settings::SetFloat("k", 2.5f);
  EXPECT_EQ(Settings::GetString("k", "default"), "default");
  EXPECT_EQ(Settings::GetFloat("k"), 2.5f);
  EXPECT_EQ(Settings::GetString("missing", "default"), "default");
  EXPECT_EQ(Settings::GetInt("missing"), 0);
  EXPECT_FALSE(Settings::HasKey("missing"));
}

TEST_F(SettingsTest, DeletingKeys) {
  Settings::SetInt("a", 1);
  Settings::SetInt("b", 2);
  Settings::DeleteKey("a");
  // Deleting a key that does not exist is harmless and leaves the others alone.
  Settings::DeleteKey("never-set");
  EXPECT_FALSE(Settings::HasKey("a"));
  EXPECT_TRUE(Settings::HasKey("b"));
  Settings::Save();
  Restart();
  EXPECT_FALSE(Settings::HasKey("a"));
  EXPECT_EQ(Settings::GetInt("b"), 2);
  Settings::DeleteAll();
  Restart();  // shutdown saved the deletion
  EXPECT_FALSE(Settings::HasKey("b"));
}

TEST_F(SettingsTest, UnsavedChangesAreLostByReloadAndKeptByShutdown) {
  Settings::SetInt("saved", 1);
  Settings::Save();
  Settings::SetInt("unsaved", 2);
  Settings::Reload();  // a crash: nothing pending was written
  EXPECT_FALSE(Settings::HasKey("unsaved"));
  EXPECT_TRUE(Settings::HasKey("saved"));
  Settings::SetInt("pending", 3);
  Restart();  // an orderly exit writes pending changes
  EXPECT_EQ(Settings::GetInt("pending"), 3);
}

TEST_F(SettingsTest, SavingLeavesOnlyTheStore) {
  Settings::SetString("x", "y");
  ASSERT_TRUE(Settings::Save());
  // The second save has nothing new to write, yet must also succeed and leave no temporary behind.
  ASSERT_TRUE(Settings::Save());
  EXPECT_EQ(Files(), (std::vector<fs::path>{"settings.json"}));
  nlohmann::json j = nlohmann::json::parse(std::ifstream(Settings::FilePath()));
  EXPECT_EQ(j["strings"]["x"], "y");
}

TEST_F(SettingsTest, DamagedStoresAreSetAsideAndTheGameStartsEmpty) {
  // Nested deep enough to exhaust the stack of a recursive reader, copier or writer.
  const std::string deep = "{\"ints\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
  // In turn: a cut-off object, valid JSON whose root is not an object, bytes that are not JSON, an
  // empty file and the deeply nested text.
  const std::string damaged[] = {"{\"ints\": {\"a\": 1", "[1, 2, 3]", "\x01\x02 binary junk", "", deep};
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text.substr(0, 40));
    problems.clear();
    WriteStore(text);
    // The first text contains a complete entry for "a" before it breaks off; nothing may be
    // salvaged from it.
    EXPECT_FALSE(Settings::HasKey("a"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("corrupt"), std::string::npos) << problems[0];
    EXPECT_FALSE(fs::exists(Settings::FilePath()));
    bool setAside = false;
    // Only the start of the name is compared, as the rest is not fixed by this test.
    for (auto& f : Files()) setAside |= f.string().starts_with("settings.json.corrupt-");
    EXPECT_TRUE(setAside);
    // The fresh store works and saves normally.
    Settings::SetInt("fresh", 1);
    ASSERT_TRUE(Settings::Save());
    Settings::DeleteAll();
    Settings::Save();
  }
}

TEST_F(SettingsTest, BadEntriesAreSkippedAndTheRestKept) {
  // Five entries are bad: a string, a number above 2147483647 and a fraction among the ints, a
  // null among the floats and a number among the strings. The whole number 2 is accepted as a
  // float, and the unknown section "other" is not reported.
  WriteStore(R"({"ints": {"good": 4, "text": "x", "big": 99999999999, "frac": 1.5},
                 "floats": {"f": 2, "bad": null}, "strings": {"s": 5, "ok": "v"}, "other": 1})");
  EXPECT_EQ(Settings::GetInt("good"), 4);
  EXPECT_EQ(Settings::GetFloat("f"), 2.0f);
  EXPECT_EQ(Settings::GetString("ok"), "v");
  for (const char* k : {"text", "big", "frac", "bad", "s"}) EXPECT_FALSE(Settings::HasKey(k)) << k;
  EXPECT_EQ(problems.size(), 5u);
}

TEST_F(SettingsTest, NonFiniteFloatsAreRefused) {
  Settings::SetFloat("f", 1.0f);
  Settings::SetFloat("f", std::numeric_limits<float>::quiet_NaN());
  Settings::SetFloat("g", std::numeric_limits<float>::infinity());
  // A refused write leaves the earlier value in place instead of clearing the key.
  EXPECT_EQ(Settings::GetFloat("f"), 1.0f);
  EXPECT_FALSE(Settings::HasKey("g"));
  EXPECT_EQ(problems.size(), 2u);
}

TEST_F(SettingsTest, AFailedSaveKeepsTheValuesAndSaysSo) {
  // The persistent folder cannot be created: a regular file stands where it should be.
  std::ofstream(dir_ / "blocker") << "x";
  Settings::Shutdown();
  Application::Configure({}, dir_ / "blocker" / "data", {}, {});
  Settings::SetInt("a", 1);
  EXPECT_FALSE(Settings::Save());
  EXPECT_EQ(Settings::GetInt("a"), 1);
  ASSERT_FALSE(problems.empty());
  // The message has to name the path, so that the user can find what is in the way.
  EXPECT_NE(problems.back().find("blocker"), std::string::npos) << problems.back();
}

TEST_F(SettingsTest, AFolderInTheStoresPlaceIsSaidAsSuchAndLeftAlone) {
  // Creates settings.json itself as a folder with something in it.
  fs::create_directories(Settings::FilePath() / "inside");
  Settings::Reload();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("is a folder, not the settings file"), std::string::npos) << problems[0];
  EXPECT_EQ(problems[0].find("JSON"), std::string::npos) << problems[0];
  Settings::SetInt("a", 3);
  EXPECT_FALSE(Settings::Save());
  EXPECT_EQ(Settings::GetInt("a"), 3) << "kept in memory";
  // The failed save above adds no second message to the one from Reload.
  EXPECT_EQ(problems.size(), 1u) << "said once";
  EXPECT_TRUE(fs::is_directory(Settings::FilePath() / "inside")) << "neither moved aside nor written over";
  EXPECT_EQ(Files(), std::vector<fs::path>{"settings.json"});
}

TEST_F(SettingsTest, KeptInMemoryNothingIsWrittenAndNothingSaid) {
  Application::SetPersistentKeptInMemory(true);
  Settings::SetInt("a", 1);
  // False here means that nothing was written, not that an error occurred, so no problem may be
  // logged.
  EXPECT_FALSE(Settings::Save());
  Settings::Shutdown();
  EXPECT_TRUE(problems.empty());
  EXPECT_FALSE(fs::exists(Settings::FilePath()));
  Application::SetPersistentKeptInMemory(false);
  Settings::SetInt("a", 2);
  EXPECT_TRUE(Settings::Save());
  Restart();
  EXPECT_EQ(Settings::GetInt("a"), 2);
}

TEST_F(SettingsTest, AStoreBelongsToItsFolder) {
  Settings::SetInt("first", 1);
  // Lies inside the test's own folder, so TearDown removes it as well.
  const fs::path other = dir_ / "other";
  Application::Configure({}, other, {}, {});  // pending values are written to the first folder
  EXPECT_FALSE(Settings::HasKey("first"));
  Settings::SetInt("second", 2);
  Settings::Save();
  // Switching back reads the first folder's store again; "second" stayed in the other one.
  Application::Configure({}, dir_, {}, {});
  EXPECT_EQ(Settings::GetInt("first"), 1);
  EXPECT_FALSE(Settings::HasKey("second"));
}

TEST_F(SettingsTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 8, kKeys = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::string thread = std::to_string(t);
        Settings::SetInt("t" + thread + "_" + std::to_string(k), k);
        // Saves at k = 0, 50, 100 and 150, so up to 32 saves overlap with the other threads'
        // writes. Keys after 150 may reach the disk only through the shutdown in Restart.
        if (k % 50 == 0) Settings::Save();
      }
    });
  for (auto& th : threads) th.join();
  Restart();
  for (int t = 0; t < kThreads; ++t) {
    const std::string thread = std::to_string(t);
    // The default of -1 tells a lost key from a stored 0.
    for (int k = 0; k < kKeys; ++k) ASSERT_EQ(Settings::GetInt("t" + thread + "_" + std::to_string(k), -1), k);
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A child process that saves the store over and over until it is killed, as a game killed while saving.
pid_t StartSavingChild() {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  // The child loops until it is killed and does not return, so it cannot run on into the test code
  // of the parent.
  if (pid == 0) {
    ::close(ready[0]);
    for (int i = 0;; ++i) {
      Settings::SetInt("counter", i);
      Settings::Save();
      // Signals once, after a complete save, so the parent does not kill a child that has not
      // begun.
      if (i == 0) (void)!::write(ready[1], "r", 1);
    }
  }
  ::close(ready[1]);
  // The parent has closed its write end, so the read also returns if the child ends without
  // writing, instead of blocking forever.
  char c = 0;
  (void)!::read(ready[0], &c, 1);  // the first save is done: the next one is under way
  ::close(ready[0]);
  // The caller has to kill the child and wait for it.
  return pid;
}

TEST_F(SettingsTest, TemporariesOfKilledWritersAreRemovedAtTheNextStart) {
  Settings::SetInt("counter", -1);
  ASSERT_TRUE(Settings::Save());
  Settings::Shutdown();
  // Repeated so that the kills land at different moments of a save.
  for (int kill = 0; kill < 20; ++kill) {
    const pid_t child = StartSavingChild();
    ASSERT_GT(child, 0);
    ::kill(child, SIGKILL);
    int status = 0;
    // An unreaped child would keep its process id in use, and the clean-up must tell dead writers
    // from live ones.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  // A temporary of a live writer (this process) stays: it may be renamed any moment.
  const fs::path mine = dir_ / ("settings.json.tmp-" + std::to_string(::getpid()) + "-99");
  std::ofstream(mine) << "{}";
  Settings::Reload();
  // Stored values are -1 or higher, so the default of -2 appears only if the counter was lost.
  EXPECT_GE(Settings::GetInt("counter", -2), -1) << "the store is whole after every kill";
  // An exact list: no temporary of a killed child remains, and no store was set aside as corrupt.
  EXPECT_EQ(Files(), (std::vector<fs::path>{"settings.json", mine.filename()}));
  fs::remove(mine);
}

}  // namespace
}  // namespace engine
