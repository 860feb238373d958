// Answers of desktop stand-ins that a device gives "later": run on the main thread after a delay of engine
// real time, so headless runs (whose clock advances a fixed step per frame) answer at the same frame
// every time. Callable from any thread; without a running engine the work runs at once.
#pragma once

#include <functional>

namespace platform::standins {

void RunLater(double seconds, std::function<void()> work);

}  // namespace platform::standins
