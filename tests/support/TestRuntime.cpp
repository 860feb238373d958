/*
 * Gives a test a running engine and a record of what it printed. The console capture is declared
 * first among the runtime's members, so it hears lines from the engine's construction through its
 * teardown. Its sink may be called from other threads, so adding and searching lines share one
 * mutex.
 */
#include "TestRuntime.h"

#include "engine/core/Application.h"
#include "engine/core/Time.h"

#include <algorithm>
#include <cstdlib>

namespace test_support {

ConsoleCapture::ConsoleCapture(bool quiet) : wasQuiet_(engine::Console::IsQuiet()) {
  if (quiet) engine::Console::SetQuiet(true);
  key_ = engine::Console::AddSink([this](engine::LogLevel level, std::string_view message, engine::Handle) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(message)});
  });
}

// The sink holds a pointer to this object, so it goes before the lines and the mutex do.
ConsoleCapture::~ConsoleCapture() {
  engine::Console::RemoveSink(key_);
  engine::Console::SetQuiet(wasQuiet_);
}

std::vector<std::string> ConsoleCapture::Errors() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.level == engine::LogLevel::Error) out.push_back(l.text);
  return out;
}

bool ConsoleCapture::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text.find(text) != std::string::npos; });
}

std::filesystem::path TestRuntime::RepositoryDataDir() {
  // A variable set to nothing counts as unset.
  if (const char* env = std::getenv("SANDBASH_DATA_DIR"); env && *env) return env;
  return SANDBASH_SOURCE_DATA_DIR;
}

TestRuntime::TestRuntime(const TestRuntimeOptions& options)
    : temp_("sandbash-test"), dataDir_(options.dataDir.empty() ? RepositoryDataDir() : options.dataDir) {
  engine::Console::SetFileEnabled(false);
  engine::RuntimeDef def;
  def.headless = options.headless;
  def.targetFrameRate = options.targetFrameRate;
  def.dataDir = dataDir_;
  def.persistentDir = temp_ / "persistent";
  runtime_ = std::make_unique<engine::Runtime>(def);
}

TestRuntime::~TestRuntime() {
  // The engine goes first, while the temporary folder still exists; members are destroyed only
  // after this body.
  runtime_.reset();
  engine::Application::Reset();
}

void TestRuntime::Frames(int count) {
  for (int i = 0; i < count; ++i) runtime_->Frame();
}

void TestRuntime::RunSeconds(double seconds) { runtime_->RunFor(seconds); }

}  // namespace test_support
