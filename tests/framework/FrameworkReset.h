// The framework's process-wide state started afresh for a test: this thread as the main one, an empty
// dispatcher, the runtime values of the engine's current runtime, no services, no configuration, and the
// framework core's types registered. Shared by the framework's test programs.
#pragma once

#include "framework/core/Application.h"
#include "framework/core/ConfigTools.h"
#include "framework/core/Core.h"
#include "framework/core/FrameworkCore.h"
#include "framework/core/ThreadUtility.h"

namespace framework_test {

inline void ResetFrameworkState() {
  Norvel::Utility::ThreadUtility::SetMainThreadId();
  Norvel::Utility::ThreadUtility::ResetForTests();
  Norvel::Utility::ThreadUtility::InvokeAwaitingCallbacks();  // counts as dispatched: no warning lines
  Norvel::Kovel::Application::CacheRuntimeValues();
  Norvel::Core::ResetForTests();
  Norvel::ConfigTools::ResetForTests();
  Norvel::RegisterFrameworkCoreTypes();
}

}  // namespace framework_test
