// The console: sinks, the log file under the persistent folder, and many writers at once.
#include "engine/core/Application.h"
#include "engine/core/Console.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Drives the console through its static calls and checks what reaches the sinks, standard error
// and the log file. Before each test the fixture points the persistent folder at a fresh temporary
// directory, and the log is expected under it as Logs/console.log. Tests log lines, then read that
// file back and compare the ends of the lines. Console and Application keep process-wide state, so
// what one test sets must be undone before the next one runs.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs and tests that share the temporary directory
    // apart.
    dir_ = fs::temp_directory_path() /
           ("sandbash-console-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    Console::SetQuiet(true);
    Application::Configure({}, dir_, {}, {});
  }
  void TearDown() override {
    // The log file is closed before its folder is deleted below.
    Console::CloseLogFile();
    Application::Reset();
    Console::SetQuiet(false);
    fs::remove_all(dir_);
  }
  // Flushes, then reads the whole file. A missing file gives an empty list, because getline fails
  // at once on a stream that did not open.
  std::vector<std::string> FileLines() {
    Console::Flush();
    std::vector<std::string> out;
    std::ifstream in(dir_ / "Logs" / "console.log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  fs::path dir_;
};

TEST_F(ConsoleTest, LinesReachSinksAndTheLogFile) {
  struct Seen {
    LogLevel level;
    std::string text;
    Handle context;
  };
  std::vector<Seen> seen;
  // The sink copies the text into a string, as the view need not outlive the call. It also holds a
  // reference to seen, so it must be removed before seen goes away.
  const int key = Console::AddSink([&](LogLevel l, std::string_view m, Handle c) { seen.push_back({l, std::string(m), c}); });
  Console::Info("AR: level started");
  Console::Warning("careful", Handle{4, 2});
  Console::Error("broken");
  Console::RemoveSink(key);
  Console::Info("after removal");

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].level, LogLevel::Info);
  EXPECT_EQ(seen[0].text, "AR: level started");
  EXPECT_EQ(seen[1].level, LogLevel::Warning);
  EXPECT_EQ(seen[1].context, (Handle{4, 2}));
  EXPECT_EQ(seen[2].level, LogLevel::Error);

  EXPECT_EQ(Console::LogFilePath(), dir_ / "Logs" / "console.log");
  const auto lines = FileLines();
  ASSERT_EQ(lines.size(), 4u);
  const char* expected[] = {"Info: AR: level started", "Warning: careful", "Error: broken", "Info: after removal"};
  // Only the end of each line is compared, which leaves the text before the level name open. The
  // fourth line was logged after RemoveSink: the file has four lines where the sink saw three.
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].ends_with(expected[i])) << lines[i];
}

TEST_F(ConsoleTest, SinksMayRemoveThemselvesAndLogWhileCalled) {
  int calls = 0, otherCalls = 0;
  // Declared before AddSink so that the lambda can capture it by reference and find the key in it
  // once it is called.
  int self = 0;
  self = Console::AddSink([&](LogLevel, std::string_view, Handle) {
    ++calls;
    Console::RemoveSink(self);
    Console::Warning("logged from a sink");  // must not recurse into the sinks
  });
  const int other = Console::AddSink([&](LogLevel, std::string_view, Handle) { ++otherCalls; });
  Console::Info("one");
  Console::Info("two");
  Console::RemoveSink(other);
  EXPECT_EQ(calls, 1);
  // Two, not three: the second sink gets "one" and "two" but not the warning logged inside the
  // first sink.
  EXPECT_EQ(otherCalls, 2);
  const auto lines = FileLines();
  EXPECT_EQ(lines.size(), 2u);  // the sink's own line went to standard error only
}

TEST_F(ConsoleTest, ConcurrentWritersKeepLinesWhole) {
  constexpr int kThreads = 8, kLines = 300;
  std::vector<std::thread> threads;
  // Each thread takes its own copy of t, since the loop goes on changing the variable.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) Console::Info("thread " + std::to_string(t) + " line " + std::to_string(i) + " end");
    });
  for (auto& th : threads) th.join();
  const auto lines = FileLines();
  ASSERT_EQ(lines.size(), std::size_t(kThreads * kLines));
  // A torn or mixed line would lack the prefix or the ending. The order of lines between threads
  // is not checked.
  for (const auto& l : lines) ASSERT_TRUE(l.ends_with(" end") && l.find("Info: thread ") != std::string::npos) << l;
}

TEST_F(ConsoleTest, TheLogFollowsThePersistentFolder) {
  Console::Info("first folder");
  // Lies inside dir_, so TearDown removes it too.
  const fs::path other = dir_ / "second";
  Application::Configure({}, other, {}, {});
  Console::Info("second folder");
  Console::Flush();
  EXPECT_TRUE(fs::exists(other / "Logs" / "console.log"));
  Application::Configure({}, dir_, {}, {});
  const auto lines = FileLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("first folder"));
}

TEST_F(ConsoleTest, EachLineIsInTheFileAsSoonAsItIsWrittenAndStandardErrorTakesALevel) {
  Console::SetQuiet(false);
  std::ostringstream err;
  std::streambuf* const saved = std::cerr.rdbuf(err.rdbuf());
  Console::SetStandardErrorLevel(LogLevel::Warning);
  Console::Info("service started");
  Console::Warning("slow start");
  // Read behind the console's back, without a flush: a killed run leaves what was logged.
  std::vector<std::string> lines;
  std::ifstream in(dir_ / "Logs" / "console.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  Console::SetStandardErrorLevel(LogLevel::Info);
  Console::Info("verbose again");
  // Restored ahead of the ASSERT below, which returns from the test on failure and would leave
  // std::cerr writing to a destroyed buffer.
  std::cerr.rdbuf(saved);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("Info: service started"));
  EXPECT_TRUE(lines[1].ends_with("Warning: slow start"));
  // The info line logged while the level was Warning is absent, and info lines carry no prefix
  // here, unlike in the file.
  EXPECT_EQ(err.str(), "warning: slow start\nverbose again\n");
}

}  // namespace
}  // namespace engine
