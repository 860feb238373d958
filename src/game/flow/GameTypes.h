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

// The game's named sounds; the sound bank maps 1..8 to clips.
enum class Sound : std::int32_t {
  None = 0,
  crashBig = 1,
  crashMedium = 2,
  crashSmall = 3,
  crashCactus = 4,
  crashStoneBig = 5,
  crashStoneSmall = 6,
  crashGlass = 7,
  UIButton = 8
};

// What an area's trap is.
enum class TrapType : std::int32_t { Vehicle = 0, Rocks = 1, Destroyable = 2, None = 3 };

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
template <>
struct engine::EnumTraits<game::Sound> {
  static constexpr std::pair<game::Sound, const char*> entries[] = {
      {game::Sound::None, "None"},
      {game::Sound::crashBig, "crashBig"},
      {game::Sound::crashMedium, "crashMedium"},
      {game::Sound::crashSmall, "crashSmall"},
      {game::Sound::crashCactus, "crashCactus"},
      {game::Sound::crashStoneBig, "crashStoneBig"},
      {game::Sound::crashStoneSmall, "crashStoneSmall"},
      {game::Sound::crashGlass, "crashGlass"},
      {game::Sound::UIButton, "UIButton"}};
};
template <>
struct engine::EnumTraits<game::TrapType> {
  static constexpr std::pair<game::TrapType, const char*> entries[] = {{game::TrapType::Vehicle, "Vehicle"},
                                                                       {game::TrapType::Rocks, "Rocks"},
                                                                       {game::TrapType::Destroyable, "Destroyable"},
                                                                       {game::TrapType::None, "None"}};
};
