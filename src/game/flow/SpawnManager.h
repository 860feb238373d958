// Creates bot cars from the level's templates and shows the floating damage numbers in each car's colour.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "game/flow/GameTypes.h"
#include "game/flow/LevelSeams.h"

namespace REDudazuzOridare {
class Vehicle;
}

namespace game {

class GameManager;
class DamageNumber;

class SpawnManager : public engine::Component, public DamageNumbers {
 public:
  engine::WeakRef<GameManager> gm;  // taken when the scene starts

  static void Reflect(engine::TypeBuilder<SpawnManager>& t);
  static SpawnManager* Instance() { return instance_.Get(); }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // DamageNumbers: vehicle ids 0, 1 and 2 (player, red, green); others show nothing. Returns the number
  // shown, or nullptr.
  void SpawnDamageNumber(int vehicleID, engine::Vector3 spawnPoint, float damageValue) override;
  DamageNumber* ShowDamageNumber(int vehicleID, engine::Vector3 spawnPoint, float damageValue);

  // A copy of the level configuration's template for the bot type (Bot3: botTemplate3, Bot2:
  // botTemplate2, anything else botTemplate1); nullptr with an error when the template is missing.
  REDudazuzOridare::Vehicle* SpawnBot(BotType botType);
  REDudazuzOridare::Vehicle* SpawnBot(int botID);  // 3, 2, anything else

 private:
  static inline engine::WeakRef<SpawnManager> instance_;
};

}  // namespace game
