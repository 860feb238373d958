/*
 * Measures the time between a start and an end call that share a string key and logs it in seconds
 * and in 60 FPS frames. The start call stores a tick count in a function-local static map; the end
 * call looks it up, takes the difference and removes the entry, so the same key can be measured
 * again. The map has no lock, so calls belong on one thread.
 */
#include "framework/core/Performance.h"

#include "framework/core/Log.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace Norvel::Diagnostics {
namespace {

// One sixtieth of a second as a single-precision number, as frame counts are usually quoted.
constexpr double kFrameSeconds = static_cast<double>(1.0f / 60.0f);

// Start times in ticks of 100 ns.
std::map<std::string, std::int64_t, std::less<>>& RegisteredExecutions() {
  static std::map<std::string, std::int64_t, std::less<>> executions;
  return executions;
}

std::int64_t NowTicks() {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  // A steady clock never goes backwards, so changing the system time cannot distort a measurement.
  return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void Performance::StartExecution(std::string_view key) {
  auto& executions = RegisteredExecutions();
  if (executions.count(key)) {
    Log::InfoFormat("The key {0} already is measured. ignoring", key);
    return;
  }
  executions.emplace(std::string(key), NowTicks());
}

void Performance::EndExecution(std::string_view key) {
  auto& executions = RegisteredExecutions();
  auto it = executions.find(key);
  if (it == executions.end()) {
    Log::InfoFormat("The key {0} already not being currently measured. ignoring", key);
    return;
  }
  // 15,000,000 ticks / 1e7 = 1.5 s, logged as about 90 frames.
  const double seconds = static_cast<double>(NowTicks() - it->second) / 1e7;
  executions.erase(it);
  Log::InfoFormat("Execution of {0} ended. Measured time: {1}. Approx: {2} 60FPS frames", key, seconds,
                  seconds / kFrameSeconds);
}

bool Performance::IsMeasured(std::string_view key) { return RegisteredExecutions().count(key) != 0; }

}  // namespace Norvel::Diagnostics
