// Answers a simulated device gives "later": after a delay on the engine's clock, on the main thread. A
// headless run then gets every answer at the same frame each time it runs, whatever the machine's load.
//
//   if (platform::standins::AnswersOnEngineClock())
//     platform::standins::AnswerAfterEngineSeconds(0.1, [listener, id] { listener.Call(..., id); });
//   else
//     worker.Post(...);  // a windowed run: a thread of its own, as on a device
#pragma once

#include <functional>

namespace platform::standins {

// Runs `answer` on the main thread once `seconds` of the engine clock's unscaled time have passed (a paused
// game does not hold it; 0 or less: the next frame). Off the main thread it is handed to the main thread,
// whose next frame starts the delay. On the main thread without a running engine the answer runs at once.
// An exception from `answer` ends it and goes to the console.
void AnswerAfterEngineSeconds(double seconds, std::function<void()> answer);

// True when stand-ins answer on the engine's clock rather than on a thread: a headless engine runs.
// Main thread only.
bool AnswersOnEngineClock();

}  // namespace platform::standins
