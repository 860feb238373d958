/*
 * Gives each test a new runtime with freshly loaded framework state, and imitates a program
 * restart by saving and rereading settings before configuration loads again.
 */
#include "FrameworkTestSupport.h"

#include "framework/FrameworkReset.h"

#include "engine/core/Settings.h"
#include "framework/core/Application.h"
#include "framework/core/ConfigTools.h"
#include "framework/core/Core.h"

namespace framework_test {

std::shared_ptr<RecordingOutput> RecordingOutput::Install(const std::string& kindName) {
  auto out = std::make_shared<RecordingOutput>();
  // The lambda keeps a reference to the recorder and hands out that same object on each call.
  Norvel::FilteredLogger::Output::OutputKinds::Register(kindName, [out] { return out; });
  return out;
}

void FrameworkTest::Start(const std::filesystem::path& dataDir) {
  // The old runtime is destroyed before its successor is built, so the two never overlap.
  rt.reset();
  test_support::TestRuntimeOptions options;
  options.dataDir = dataDir;
  rt = std::make_unique<test_support::TestRuntime>(options);
  ResetFrameworkState();
  Norvel::ConfigTools::LoadConfig(true);
}

void FrameworkTest::TearDown() {
  Norvel::Core::ResetForTests();
  rt.reset();
}

void FrameworkTest::Relaunch() {
  engine::Settings::Save();
  engine::Settings::Reload();
  Norvel::Core::ResetForTests();
  Norvel::ConfigTools::ResetForTests();
  Norvel::ConfigTools::LoadConfig(true);
}

}  // namespace framework_test
