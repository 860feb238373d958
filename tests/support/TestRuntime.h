// A Runtime for tests: headless, engine clock, persistent folder in a temporary directory and the data
// folder from $SANDBASH_DATA_DIR (the repository's data/). Console lines are kept for assertions and kept
// off standard error.
//
//   #include "support/TestRuntime.h"
//   TEST(Feature, Case) {
//     test_support::TestRuntime rt;                 // or a private data folder: rt.UseOwnDataDir()
//     auto& o = engine::GameObject::Create("Car");
//     rt.Frames(10);
//     EXPECT_FALSE(rt.console.HasErrors());
//   }
#pragma once

#include "TempDir.h"

#include "engine/core/Console.h"
#include "engine/core/Runtime.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

// Collects console lines while it lives. Lines may come from any thread; read lines() once the threads
// that write to the console are done (Errors() and Contains() may be called at any time).
class ConsoleCapture {
 public:
  explicit ConsoleCapture(bool quiet = true);
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  struct Line {
    engine::LogLevel level;
    std::string text;
  };
  const std::vector<Line>& lines() const { return lines_; }
  std::vector<std::string> Errors() const;
  bool HasErrors() const { return !Errors().empty(); }
  bool Contains(std::string_view text) const;  // any level
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  int key_ = 0;
  bool wasQuiet_ = false;
};

struct TestRuntimeOptions {
  int targetFrameRate = 60;
  // Empty: $SANDBASH_DATA_DIR (or the repository's data folder). Tests that write their own level
  // files give a folder here, e.g. a TempDir's path.
  std::filesystem::path dataDir;
  // False: a runtime like a windowed run's (stand-ins answer on threads, not on the engine clock).
  bool headless = true;
};

class TestRuntime {
 public:
  explicit TestRuntime(const TestRuntimeOptions& options = {});
  ~TestRuntime();

  engine::Runtime& runtime() { return *runtime_; }
  engine::Runtime* operator->() { return runtime_.get(); }
  TempDir& temp() { return temp_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }

  void Frames(int count);                        // count headless frames
  void RunSeconds(double seconds);               // engine-clock seconds, whole frames

  ConsoleCapture console;

  // The repository's data folder ($SANDBASH_DATA_DIR, else ../data from the source tree).
  static std::filesystem::path RepositoryDataDir();

 private:
  TempDir temp_;
  std::filesystem::path dataDir_;
  std::unique_ptr<engine::Runtime> runtime_;
};

}  // namespace test_support
