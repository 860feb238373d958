#include "platform/standins/Later.h"

#include "engine/core/Runtime.h"
#include "engine/core/Task.h"
#include "platform/standins/EngineClockAnswer.h"

namespace platform::standins {

void RunLater(double seconds, std::function<void()> work) {
  if (seconds > 0) {
    AnswerAfterEngineSeconds(seconds, std::move(work));
    return;
  }
  // No delay: at once on the main thread (in this frame), else at the main thread's next drain.
  if (engine::MainThreadQueue::IsMainThread())
    work();
  else
    engine::MainThreadQueue::Post(std::move(work));
}

}  // namespace platform::standins
