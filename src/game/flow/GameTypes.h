// The game's enumerations shared by the level flow, the cars, the HUD and the traps.
#pragma once

#include "engine/core/Reflection.h"

#include <cstdint>
#include <string_view>

namespace game {

// Why the player's level ended; its name is the analytics result.
enum class EndReason : std::int32_t {
  None = 0,
  DestroyedByObstacle = 1,
  DestroyedByCar = 2,
  FinishLap = 3,
  Win = 4
};

enum class PanelsType : std::int32_t { Start = 0, End = 1, Win = 2, Fail = 3, Crash = 4 };

// Bot1 is the red bot, Bot2 the green one.
enum class BotType : std::int32_t { Bot1 = 0, Bot2 = 1, Bot3 = 2 };

// "None", "DestroyedByObstacle", ...; empty for a value outside the enumeration.
std::string_view EndReasonName(EndReason reason);
bool IsValid(EndReason reason);

}  // namespace game

template <>
struct engine::EnumTraits<game::EndReason> {
  static constexpr std::pair<game::EndReason, const char*> entries[] = {
      {game::EndReason::None, "None"},
      {game::EndReason::DestroyedByObstacle, "DestroyedByObstacle"},
      {game::EndReason::DestroyedByCar, "DestroyedByCar"},
      {game::EndReason::FinishLap, "FinishLap"},
      {game::EndReason::Win, "Win"}};
};
template <>
struct engine::EnumTraits<game::PanelsType> {
  static constexpr std::pair<game::PanelsType, const char*> entries[] = {{game::PanelsType::Start, "Start"},
                                                                         {game::PanelsType::End, "End"},
                                                                         {game::PanelsType::Win, "Win"},
                                                                         {game::PanelsType::Fail, "Fail"},
                                                                         {game::PanelsType::Crash, "Crash"}};
};
template <>
struct engine::EnumTraits<game::BotType> {
  static constexpr std::pair<game::BotType, const char*> entries[] = {
      {game::BotType::Bot1, "Bot1"}, {game::BotType::Bot2, "Bot2"}, {game::BotType::Bot3, "Bot3"}};
};
