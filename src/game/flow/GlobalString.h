// The game's fixed texts: tags, sound names, analytics names and keys, persistent keys.
#pragma once

namespace game {

struct GlobalString {
  static constexpr const char* Player = "Player";
  static constexpr const char* Bot = "Bot";
  static constexpr const char* AutoCrashBig = "AutoCrash Big";
  static constexpr const char* AutoCrashMedium = "AutoCrash Medium";
  static constexpr const char* AutoCrashSmall = "AutoCrash Small";
  static constexpr const char* MuscleEngine = "Engine";
  static constexpr const char* MusicBackground = "Music Background";
  static constexpr const char* RED_TRIGGER = "RED_TRIGGER";
  static constexpr const char* KILLED_BY_OBSTACLE = "KILLED_BY_OBSTACLE";
  static constexpr const char* KILLED_BY_CAR = "KILLED_BY_CAR";
  static constexpr const char* FINISH_LAP = "FINISH_LAP";
  static constexpr const char* WIN = "WIN";
  static constexpr const char* level_id = "level_id";
  static constexpr const char* attempt = "attempt";
  static constexpr const char* result = "result";
  static constexpr const char* level_start = "level_start";
  static constexpr const char* level_end = "level_end";
  static constexpr const char* countStartLvl0 = "countStartLvl0";
  static constexpr const char* countEndLvl0 = "countEndLvl0";
};

// Object tags of the game.
struct TagExt {
  static constexpr const char* Player = "Player";
  static constexpr const char* Obstacle = "Obstacle";  // course obstacles
  static constexpr const char* Bonus = "Bonus";        // pick-ups and harmless objects
  static constexpr const char* Attacker = "Attacker";  // a bot's attacking collider
};

}  // namespace game
