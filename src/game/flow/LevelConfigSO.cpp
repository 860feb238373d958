/*
 * Exposes the level's tuning values to reflection, each under its member's own name. A value added
 * to the class stays unknown to reflection until it is registered here too.
 */
#include "game/flow/LevelConfigSO.h"

namespace game {

void LevelConfigSO::Reflect(engine::TypeBuilder<LevelConfigSO>& t) {
  t.Field("autoStart", &LevelConfigSO::autoStart);
  t.Field("collisionForceMultiplier", &LevelConfigSO::collisionForceMultiplier);
  t.Field("damageMultiplier", &LevelConfigSO::damageMultiplier);
  t.Field("botTemplate1", &LevelConfigSO::botTemplate1);
  t.Field("botTemplate2", &LevelConfigSO::botTemplate2);
  t.Field("botTemplate3", &LevelConfigSO::botTemplate3);
  t.Field("def_RearPercent", &LevelConfigSO::def_RearPercent);
  t.Field("def_SidePercent", &LevelConfigSO::def_SidePercent);
  t.Field("def_BackPercent", &LevelConfigSO::def_BackPercent);
}

}  // namespace game
