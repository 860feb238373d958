/*
 * Registers the damage-number template and the car colours with the engine's reflection under the
 * names of their members.
 */
#include "game/flow/ReferencesSO.h"

namespace game {

void ReferencesSO::Reflect(engine::TypeBuilder<ReferencesSO>& t) {
  t.Field("damageNum", &ReferencesSO::damageNum);
  t.Field("playerColor", &ReferencesSO::playerColor);
  t.Field("bot1Color", &ReferencesSO::bot1Color);
  t.Field("bot2Color", &ReferencesSO::bot2Color);
  t.Field("bot3Color", &ReferencesSO::bot3Color);
}

}  // namespace game
