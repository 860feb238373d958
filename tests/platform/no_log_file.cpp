// Bridge tests run without a Runtime: keep their console lines out of the user's log folder.
#include "engine/core/Console.h"

namespace {
const bool kNoLogFile = (engine::Console::SetFileEnabled(false), true);
}  // namespace
