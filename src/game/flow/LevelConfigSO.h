// Tuning of one level: damage scaling and the bot templates the spawn manager copies.
#pragma once

#include "engine/core/Assets.h"
#include "engine/core/Reflection.h"

namespace game {

class LevelConfigSO : public engine::DataAsset {
 public:
  bool autoStart = true;
  float collisionForceMultiplier = 1;  // scales the force handed to part and dent listeners
  float damageMultiplier = 1;          // scales every hit-point loss
  engine::TemplateRef botTemplate1;    // car template for BotType::Bot1 (red)
  engine::TemplateRef botTemplate2;    // BotType::Bot2 (green)
  engine::TemplateRef botTemplate3;    // BotType::Bot3
  float def_RearPercent = 0;
  float def_SidePercent = 0;
  float def_BackPercent = 0;

  static void Reflect(engine::TypeBuilder<LevelConfigSO>& t);
};

}  // namespace game
