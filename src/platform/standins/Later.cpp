#include "platform/standins/Later.h"

#include "engine/core/Runtime.h"
#include "engine/core/Task.h"

#include <memory>

namespace platform::standins {

namespace {
engine::Task<void> AfterRealtime(double seconds, std::function<void()> work) {
  if (seconds > 0) co_await engine::WaitForSecondsRealtime{static_cast<float>(seconds)};
  work();
}
}  // namespace

void RunLater(double seconds, std::function<void()> work) {
  auto schedule = [seconds, work = std::move(work)]() mutable {
    if (!engine::Runtime::Exists()) {
      work();
      return;
    }
    engine::Runtime::Current().routines().Start(AfterRealtime(seconds, std::move(work)));
  };
  if (engine::MainThreadQueue::IsMainThread())
    schedule();
  else
    engine::MainThreadQueue::Post(std::move(schedule));
}

}  // namespace platform::standins
