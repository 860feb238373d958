/*
 * Keeps the level's two shared bots and decides which trap they wait at next. Awake obtains the
 * bots and sorts the areas into lists by trap type and by spawn point; the other methods work from
 * those lists. Choosing a trap means comparing each area's distance along the player's path with
 * the player's own, and going back to an early area when none lies ahead. Areas call back into
 * this object when the player leaves them, and it answers by spawning the bot in another area.
 */
#include "game/course/AreaManager.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "game/course/Area.h"
#include "game/course/VehicleSplineFollow2.h"
#include "game/flow/GlobalString.h"
#include "game/flow/LevelManager.h"
#include "game/flow/SpawnManager.h"
#include "game/vehicle/Vehicle.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace game {

using REDudazuzOridare::Vehicle;

namespace {

using AreaList = std::vector<engine::WeakRef<Area>>;

// A reference whose area is gone counts as distance 0 and so sorts to the front; callers skip it
// by testing for null.
float Dist(const engine::WeakRef<Area>& a) {
  Area* area = a.Get();
  return area ? area->GetDistOnPath() : 0.0f;
}

// Sorts a copy, and areas at equal distance keep their listed order.
AreaList SortedByDistance(const AreaList& list) {
  AreaList sorted = list;
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const engine::WeakRef<Area>& a, const engine::WeakRef<Area>& b) { return Dist(a) < Dist(b); });
  return sorted;
}

}  // namespace

void AreaManager::Reflect(engine::TypeBuilder<AreaManager>& t) {
  t.Base<engine::Component>();
  t.Field("redBot", &AreaManager::redBot);
  t.Field("greenBot", &AreaManager::greenBot);
  t.Field("areas", &AreaManager::areas);
}

void AreaManager::Awake() {
  instance_ = this;
  SceneSeam<TrapDirector>::Set(this);
  // A bot wired in the level is kept; the spawner is asked only when the reference is empty.
  if (!redBot)
    if (SpawnManager* spawner = SpawnManager::Instance())
      if (Vehicle* bot = spawner->SpawnBot(BotType::Bot1)) {
        redBot = bot;
        bot->vehicleID = 1;
      }
  if (!greenBot)
    if (SpawnManager* spawner = SpawnManager::Instance())
      if (Vehicle* bot = spawner->SpawnBot(BotType::Bot2)) {
        greenBot = bot;
        bot->vehicleID = 2;
      }
  // Bots made here belong to this object: they go with its level when the level object is switched off.
  for (Vehicle* bot : {redBot.Get(), greenBot.Get()})
    if (bot && !bot->transform().parent()) bot->transform().SetParent(&transform(), true);
  // Bots wired in the level get their type and ID here too. The type matters because camera
  // lookups find the red and green cars by botType.
  if (Vehicle* bot = redBot.Get()) {
    bot->botType = BotType::Bot1;
    bot->vehicleID = 1;
  }
  if (Vehicle* bot = greenBot.Get()) {
    bot->botType = BotType::Bot2;
    bot->vehicleID = 2;
  }
  // Collected after the spawning above so that new bots are included; CheckIf_PlayerWin judges by
  // this list.
  botVehicles.clear();
  for (Vehicle* v : engine::GameObject::FindObjectsOfType<Vehicle>())
    if (!v->IsPlayer) botVehicles.emplace_back(v);
  trapsEnviro.clear();
  trapsBotAll.clear();
  trapsBot1.clear();
  trapsBot2.clear();
  for (const auto& a : areas) {
    Area* area = a.Get();
    if (!area) continue;
    (area->trapType == TrapType::Vehicle ? trapsBotAll : trapsEnviro).push_back(a);
    // An area with both spawn points goes into both lists, whatever its trap type, so
    // GetNextAreaForBot tests the type itself.
    if (area->spawnPointBot1) trapsBot1.push_back(a);
    if (area->spawnPointBot2) trapsBot2.push_back(a);
  }
}

void AreaManager::OnDestroy() {
  if (instance_.Get() == this) instance_.Reset();
  SceneSeam<TrapDirector>::ClearIf(this);
}

Vehicle* AreaManager::GetPlayerVehicle() const {
  // When a level manager exists its answer is final, even if null; the tag search serves scenes
  // without one.
  if (LevelManager* level = LevelManager::Instance()) return level->playerVehicle.Get();
  if (engine::GameObject* player = engine::GameObject::FindWithTag(GlobalString::Player))
    return player->GetComponent<Vehicle>();
  return nullptr;
}

// Prefers the follower on the player's car, then the level manager's. With neither the distance is
// 0, so any area at a positive distance counts as ahead.
float AreaManager::PlayerDistance(bool fresh) const {
  Vehicle* player = GetPlayerVehicle();
  VehicleSplineFollow2* follower = player ? player->spline.Get() : nullptr;
  if (!follower) {
    if (LevelManager* level = LevelManager::Instance()) follower = level->playerSplineFollow.Get();
  }
  return follower ? follower->GetDistOnPath(fresh) : 0.0f;
}

std::vector<engine::WeakRef<Area>>* AreaManager::GetBotTrapsList(BotType botType) {
  switch (botType) {
    case BotType::Bot1:
      return &trapsBot1;
    case BotType::Bot2:
      return &trapsBot2;
    case BotType::Bot3:
      return nullptr;
  }
  throw std::out_of_range("botType: " + std::to_string(static_cast<int>(botType)) +
                          " is not a BotType (0 to 2)");
}

// Goes through the areas in listed order without sorting, so the result is the nearest one ahead
// only if they are listed in course order. With areas at 100, 300 and 500, a player at 320 gets
// 500 and a player at 600 wraps to 100.
Area* AreaManager::GetNextTrap() {
  if (areas.empty()) return nullptr;
  const float player = PlayerDistance(false);
  for (const auto& a : areas)
    if (Area* area = a.Get(); area && area->GetDistOnPath() > player) return area;
  return areas.front().Get();
}

Area* AreaManager::GetNextBotTrap() {
  if (trapsBotAll.empty()) return nullptr;
  // The sorted order is stored back, so the fallback at the end is the area with the smallest
  // distance.
  trapsBotAll = SortedByDistance(trapsBotAll);
  const float player = PlayerDistance(true);
  for (const auto& a : trapsBotAll)
    if (Area* area = a.Get(); area && area->GetDistOnPath() > player) return area;
  return trapsBotAll.front().Get();
}

// The first pass wants an active vehicle trap ahead of the player. The second starts over from the
// beginning of the course and accepts inactive areas too. With traps at 100, 300 and 500, the
// player at 320 and the last one inactive, the bot gets the trap at 100.
Area* AreaManager::GetNextAreaForBot(BotType botType) {
  AreaList* list = GetBotTrapsList(botType);
  if (!list) return nullptr;
  const AreaList sorted = SortedByDistance(*list);
  const float player = PlayerDistance(false);
  for (const auto& a : sorted) {
    Area* area = a.Get();
    if (area && area->GetDistOnPath() > player && area->trapType == TrapType::Vehicle &&
        area->gameObject().activeInHierarchy())
      return area;
  }
  for (const auto& a : sorted) {
    Area* area = a.Get();
    // Distance 0 is passed over, as it also stands for one that could not be computed.
    if (area && area->GetDistOnPath() > 0 && area->trapType == TrapType::Vehicle) return area;
  }
  return nullptr;
}

void AreaManager::SetBotToNextTrap(BotType botType) {
  if (Area* area = GetNextAreaForBot(botType)) area->SpawnVehicle(botType);
}

// Areas that also have a spawn point for the other bot stay on, since that bot can still use them.
void AreaManager::DisableTrapsWithBot(BotType botType) {
  AreaList* list = GetBotTrapsList(botType);
  if (!list) return;
  for (const auto& a : *list) {
    Area* area = a.Get();
    if (area && area->HasOnlyOneSpawnFor(botType) && area->gameObject().activeInHierarchy()) {
      engine::Console::Info(kDisableSingleArea);
      area->gameObject().SetActive(false);
    }
  }
}

void AreaManager::CheckIf_PlayerWin() {
  // A level the player has already lost stays lost: a bot wrecking itself afterwards wins nothing.
  if (Vehicle* player = GetPlayerVehicle(); player && player->isDestroyed) return;
  for (const auto& b : botVehicles) {
    Vehicle* bot = b.Get();
    // One bot still in one piece is enough to go on. A car whose object no longer exists counts as
    // beaten, and so does an empty list.
    if (bot && !bot->isDestroyed) return;
  }
  if (LevelManager* level = LevelManager::Instance()) level->FinishLevel_Win();
}

void AreaManager::HealBots() {
  if (Vehicle* bot = redBot.Get()) bot->RestoreAllParts();
  if (Vehicle* bot = greenBot.Get()) bot->RestoreAllParts();
}

void AreaManager::SetActiveTraps(bool state) {
  for (const auto& a : areas)
    if (Area* area = a.Get()) area->gameObject().SetActive(state);
}

// The order matters: areas are switched on, then each is restored without bots, then the bots are
// healed, because SpawnVehicle turns away a bot marked destroyed. Only the next vehicle trap
// receives bots, as there is one red and one green car for all areas.
void AreaManager::ResetAllTraps() {
  SetActiveTraps(true);
  for (const auto& a : areas)
    if (Area* area = a.Get()) area->Restore(false);
  HealBots();
  if (Area* next = GetNextBotTrap()) next->Restore(true);
}

void AreaManager::ResetTrapsOnLoop() {
  // Past the last area this is the first one listed, ready for the new lap. For traps without
  // vehicles, Restore(true) puts back the prop, animation or rocks instead.
  if (Area* next = GetNextTrap()) next->Restore(true);
}

// Missing areas are left out, so positions in the result may not match indices in the areas list.
std::vector<engine::Transform*> AreaManager::GetTransformListAreas() const {
  std::vector<engine::Transform*> out;
  for (const auto& a : areas)
    if (Area* area = a.Get()) out.push_back(&area->transform());
  return out;
}

}  // namespace game
