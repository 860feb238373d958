#include "platform/standins/EngineClockAnswer.h"

#include "engine/core/Runtime.h"
#include "engine/core/Task.h"

#include <cmath>
#include <utility>

namespace platform::standins {

namespace {

// Parameters live in the coroutine's frame, so the answer outlives the caller's stack.
engine::Task<void> AnswerLater(double seconds, std::function<void()> answer) {
  co_await engine::WaitForSecondsRealtime{static_cast<float>(seconds)};
  answer();
}

void Schedule(double seconds, std::function<void()> answer) {
  if (!engine::Runtime::Exists()) {
    answer();
    return;
  }
  engine::Runtime::Current().routines().Start(AnswerLater(seconds, std::move(answer)));
}

}  // namespace

void AnswerAfterEngineSeconds(double seconds, std::function<void()> answer) {
  if (!answer) return;
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
  if (engine::MainThreadQueue::IsMainThread()) {
    Schedule(seconds, std::move(answer));
    return;
  }
  // The delay starts when the main thread takes the answer up, at its next frame.
  engine::MainThreadQueue::Post(
      [seconds, answer = std::move(answer)]() mutable { Schedule(seconds, std::move(answer)); });
}

bool AnswersOnEngineClock() { return engine::Runtime::Exists() && engine::Runtime::Current().def().headless; }

}  // namespace platform::standins
