// The advertising identifier as the Vopa connector and its impression target send it: the device's when
// it is supported and came without an error, else the all-zero identifier.
#pragma once

#include "engine/core/Task.h"

#include <optional>
#include <string>

namespace Norvel::CrossPromo::Vopa {

// Null when fetching it failed with an error (logged as "[vopa] Error fetching Advertising Identifier. ...").
// Without an advertisements service the answer is the all-zero identifier, with a warning when
// `warnWithoutService` is set.
engine::Task<std::optional<std::string>> FetchAdvertisingIdentifier(bool warnWithoutService);

}  // namespace Norvel::CrossPromo::Vopa
