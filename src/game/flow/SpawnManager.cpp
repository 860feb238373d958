/*
 * Creates floating damage numbers and bot cars on request. Damage numbers take their template and
 * colours from the game manager's references, bots take theirs from the running level's config.
 * When the source is missing both give back nullptr, but only the bot path writes an error.
 */
#include "game/flow/SpawnManager.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "game/flow/DamageNumber.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelConfigSO.h"
#include "game/flow/LevelManager.h"
#include "game/vehicle/Vehicle.h"

#include <string>

namespace game {

using REDudazuzOridare::Vehicle;

void SpawnManager::Reflect(engine::TypeBuilder<SpawnManager>& t) { t.Base<engine::Component>(); }

void SpawnManager::Awake() {
  instance_ = this;
  SceneSeam<DamageNumbers>::Set(this);
}

void SpawnManager::Start() { gm = GameManager::Instance(); }

void SpawnManager::OnDestroy() {
  // If another SpawnManager has taken over in the meantime, its registration is kept; the same
  // holds for the seam below.
  if (instance_.Get() == this) instance_.Reset();
  SceneSeam<DamageNumbers>::ClearIf(this);
}

void SpawnManager::SpawnDamageNumber(int vehicleID, engine::Vector3 spawnPoint, float damageValue) {
  ShowDamageNumber(vehicleID, spawnPoint, damageValue);
}

DamageNumber* SpawnManager::ShowDamageNumber(int vehicleID, engine::Vector3 spawnPoint, float damageValue) {
  GameManager* manager = gm.Get();
  // gm is filled in Start, so a call before that, or after the stored manager has gone, looks it
  // up again.
  if (!manager) manager = GameManager::Instance();
  const ReferencesSO* refs = manager ? manager->references.Get() : nullptr;
  if (!refs) return nullptr;
  engine::Color color;
  switch (vehicleID) {
    case 0:
      color = refs->playerColor;
      break;
    case 1:
      color = refs->bot1Color;
      break;
    case 2:
      color = refs->bot2Color;
      break;
    default:
      // Unknown ids leave here, before an object is created, so nothing stray stays in the scene.
      return nullptr;
  }
  engine::GameObject* shown = nullptr;
  if (const engine::GameObject* prototype = refs->damageNum.Get())
    shown = &engine::Instantiate(*prototype, spawnPoint, engine::kQuaternionIdentity);
  else
    shown = &engine::GameObject::Create(
        engine::GameObjectDef{.name = "DamageNumber", .localPosition = spawnPoint});
  DamageNumber* number = shown->GetComponent<DamageNumber>();
  // Neither the bare fallback object nor the template has to carry the component; it is added when
  // absent, so number is never null below.
  if (!number) number = &shown->AddComponent<DamageNumber>();
  number->number = damageValue;
  number->color = color;
  return number;
}

Vehicle* SpawnManager::SpawnBot(BotType botType) {
  LevelManager* level = LevelManager::Instance();
  const LevelConfigSO* config = level ? level->config.Get() : nullptr;
  if (!config) {
    engine::Console::Error(
        "AR: SpawnBot: the level has no LevelManager with a config to take bot templates from");
    return nullptr;
  }
  // Bot1 shares the last branch with any unexpected value.
  const engine::TemplateRef& ref = botType == BotType::Bot3   ? config->botTemplate3
                                   : botType == BotType::Bot2 ? config->botTemplate2
                                                              : config->botTemplate1;
  const engine::GameObject* prototype = ref.Get();
  if (!prototype) {
    engine::Console::Error("AR: SpawnBot: the level config has no template for bot " +
                           std::to_string(static_cast<int>(botType)) + "; set botTemplate1..3");
    return nullptr;
  }
  engine::GameObject& copy = engine::Instantiate(*prototype);
  Vehicle* car = copy.GetComponent<Vehicle>();
  if (!car)
    engine::Console::Error("AR: SpawnBot: template '" + ref.path() + "' has no Vehicle on its root object");
  return car;
}

// 3 gives Bot3 and 2 gives Bot2; 1, 0 or 7 all give Bot1.
Vehicle* SpawnManager::SpawnBot(int botID) {
  return SpawnBot(botID == 3 ? BotType::Bot3 : botID == 2 ? BotType::Bot2 : BotType::Bot1);
}

}  // namespace game
