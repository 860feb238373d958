/*
 * Looks up an end reason's name in its reflection table; a reason counts as valid when found
 * there.
 */
#include "game/flow/GameTypes.h"

namespace game {

std::string_view EndReasonName(EndReason reason) {
  for (const auto& [value, name] : engine::EnumTraits<EndReason>::entries)
    if (value == reason) return name;
  return {};
}

bool IsValid(EndReason reason) { return !EndReasonName(reason).empty(); }

}  // namespace game
