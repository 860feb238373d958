// Shared pieces of the framework core tests: a recording log output and a fixture with a test runtime
// whose framework state (configuration, services, dispatcher) starts fresh.
#pragma once

#include "support/TestRuntime.h"

#include "framework/core/LoggerOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace framework_test {

using Norvel::FilteredLogger::Severity;

class RecordingOutput final : public Norvel::FilteredLogger::Output::ILoggerOutput {
 public:
  struct Line {
    std::string text;
    Severity severity;
    std::uint32_t priority;
    bool withContext;
  };
  void Log(std::string_view m, std::uint32_t p, Severity s, Norvel::FilteredLogger::LogContext) override {
    std::lock_guard lock(mutex_);
    lines_.push_back({std::string(m), s, p, true});
  }
  void Log(std::string_view m, std::uint32_t p, Severity s) override {
    std::lock_guard lock(mutex_);
    lines_.push_back({std::string(m), s, p, false});
  }
  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (auto& l : lines()) out.push_back(l.text);
    return out;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

  // Registers a fresh recorder under `kindName` and returns it.
  static std::shared_ptr<RecordingOutput> Install(const std::string& kindName);

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

// A headless runtime with temporary persistent folder, the repository's data folder, and fresh framework
// state. `dataDir` replaces the data folder (for configuration files written by the test).
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }
  void TearDown() override;
  // A new runtime on `dataDir` (empty: the repository's data folder).
  void Start(const std::filesystem::path& dataDir);
  // A new run of the program: settings read back from their file, configuration loaded again.
  void Relaunch();
  test_support::ConsoleCapture& console() { return rt->console; }

  std::unique_ptr<test_support::TestRuntime> rt;
};

}  // namespace framework_test
