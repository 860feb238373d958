// References shared by the levels: the floating damage-number template and the cars' colours.
#pragma once

#include "engine/core/Assets.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace game {

class ReferencesSO : public engine::DataAsset {
 public:
  engine::TemplateRef damageNum;
  engine::Color playerColor;  // damage numbers of vehicle id 0
  engine::Color bot1Color;    // id 1
  engine::Color bot2Color;    // id 2
  engine::Color bot3Color;

  static void Reflect(engine::TypeBuilder<ReferencesSO>& t);
};

}  // namespace game
