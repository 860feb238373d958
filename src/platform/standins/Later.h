// Answers of desktop stand-ins that a device gives "later": AnswerAfterEngineSeconds (EngineClockAnswer.h),
// except that no delay means at once rather than at the next frame. Headless runs, whose clock advances a
// fixed step per frame, answer at the same frame every time. Callable from any thread; without a running
// engine the work runs at once.
#pragma once

#include <functional>

namespace platform::standins {

void RunLater(double seconds, std::function<void()> work);

}  // namespace platform::standins
