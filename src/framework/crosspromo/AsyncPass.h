// Fire-and-forget asynchronous passes of cross promotion (impressions, clicks, the server query). They run
// as engine routines, so they may wait real seconds and always resume on the main thread; a pass started
// on another thread is handed to the main thread first.
#pragma once

#include "engine/core/Task.h"

#include <functional>

namespace Norvel::CrossPromo {

// Starts the task made by `make` on the main thread (at once when called there).
void RunPass(std::function<engine::Task<void>()> make);

}  // namespace Norvel::CrossPromo
