/*
 * Runs one trap through its life: start poses are recorded on Awake, the trap is set off when the
 * player enters, wound down when the player leaves and put back by Restore. The trap type decides
 * which of the bots, rocks or animated prop take part. The two bots are shared by the areas
 * through AreaManager, so an area only holds weak references to them and hands living ones on at
 * exit. The distance along the player's path, worked out on demand, is what AreaManager orders
 * areas by.
 */
#include "game/course/Area.h"

#include "engine/core/Animation.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"
#include "game/course/AreaManager.h"
#include "game/course/BezierPath.h"
#include "game/course/LevelTriggers.h"
#include "game/course/VehicleSplineFollow2.h"
#include "game/flow/LevelManager.h"
#include "game/flow/LevelSeams.h"
#include "game/vehicle/Destroyable.h"
#include "game/vehicle/Vehicle.h"

#include <stdexcept>
#include <string>

namespace game {

using REDudazuzOridare::Vehicle;

namespace {

[[noreturn]] void BadBotType(BotType botType) {
  throw std::out_of_range("botType: " + std::to_string(static_cast<int>(botType)) +
                          " is not a BotType (0 to 2)");
}
[[noreturn]] void NoBot3(const char* what) {
  throw std::logic_error(std::string("Bot3 has no ") + what + " in an area; only Bot1 and Bot2 are placed");
}

// Without a level manager the lap counts as 1, so traps with activeOnLoop of 0 or 1 still react.
int CurrentLap() {
  LevelManager* level = LevelManager::Instance();
  return level ? level->loopCount : 1;
}

}  // namespace

void Area::Reflect(engine::TypeBuilder<Area>& t) {
  t.Base<engine::Component>();
  t.Field("activeOnLoop", &Area::activeOnLoop);
  t.Field("trapType", &Area::trapType);
  t.Field("startPoint", &Area::startPoint);
  t.Field("spawnPointBot1", &Area::spawnPointBot1);
  t.Field("spawnPointBot2", &Area::spawnPointBot2);
  t.Field("pathBot1", &Area::pathBot1);
  t.Field("pathBot2", &Area::pathBot2);
  t.Field("bot1", &Area::bot1);
  t.Field("bot2", &Area::bot2);
  t.Field("destroyable", &Area::destroyable);
  t.Field("animation", &Area::animation);
  t.Field("_rigidbodies", &Area::_rigidbodies);
  t.Field("changeCameraOffset", &Area::changeCameraOffset);
  t.Field("backCamera", &Area::backCamera);
  t.Field("upCamera", &Area::upCamera);
  t.Field("rightCamera", &Area::rightCamera);
  t.Field("distAtPath", &Area::distAtPath);
}

void Area::Awake() {
  if (Vehicle* b = bot1.Get())
    if (engine::Transform* p = spawnPointBot1.Get()) b->PlaceAt(p->position(), p->rotation());
  if (Vehicle* b = bot2.Get())
    if (engine::Transform* p = spawnPointBot2.Get()) b->PlaceAt(p->position(), p->rotation());
  // The pose is kept in local space because Restore writes it back in local space.
  if (engine::Animation* anim = animation.Get()) {
    initAnimRot = anim->transform().localRotation();
    initAnimPos = anim->transform().localPosition();
  }
  if (trapType == TrapType::Rocks) {
    initPosList.clear();
    initRotList.clear();
    for (const auto& rock : _rigidbodies) {
      engine::Rigidbody* body = rock.Get();
      // A missing rock still gets a placeholder, so index i means the same rock in all three
      // lists.
      initPosList.push_back(body ? body->transform().position() : engine::kVectorZero);
      initRotList.push_back(body ? body->transform().rotation() : engine::kQuaternionIdentity);
    }
  }
}

void Area::Start() { GetDistOnPath(); }

// Zero stands for "not computed", so a non-zero distance from the level data is used as it is.
// While there is no player path the result is 0 and nothing is cached, which lets a later call try
// again. The position measured is the start point, else the red spawn point, else the area's own
// position.
float Area::GetDistOnPath() {
  if (distAtPath != 0) return distAtPath;
  LevelManager* level = LevelManager::Instance();
  BezierPath* path = level ? level->playerPath.Get() : nullptr;
  if (!path) return distAtPath;
  engine::Transform* marker = startPoint.Get();
  if (!marker) marker = spawnPointBot1.Get();
  const engine::Vector3 at = marker ? marker->position() : transform().position();
  distAtPath = path->GetClosestDistanceAlongPath(at);
  return distAtPath;
}

engine::Transform* Area::GetSpawnPoint(BotType botType) const {
  switch (botType) {
    case BotType::Bot1:
      return spawnPointBot1.Get();
    case BotType::Bot2:
      return spawnPointBot2.Get();
    case BotType::Bot3:
      NoBot3("spawn point");
  }
  BadBotType(botType);
}

BezierPath* Area::GetPathForBot(BotType botType) const {
  switch (botType) {
    case BotType::Bot1:
      return pathBot1.Get();
    case BotType::Bot2:
      return pathBot2.Get();
    case BotType::Bot3:
      NoBot3("path");
  }
  BadBotType(botType);
}

// Replaces whatever the slot held; a null bot empties it. Bot3 is ignored here, while
// GetSpawnPoint and GetPathForBot throw for it.
void Area::AssignBotByType(BotType botType, Vehicle* bot) {
  switch (botType) {
    case BotType::Bot1:
      bot1 = bot;
      return;
    case BotType::Bot2:
      bot2 = bot;
      return;
    case BotType::Bot3:
      return;
  }
  BadBotType(botType);
}

void Area::deleteBotFromTrap(BotType botType) { AssignBotByType(botType, nullptr); }

// True when the area has a spawn point for this bot and none for the other, which means it has no
// use once that bot is gone. AreaManager relies on this to switch such areas off.
bool Area::HasOnlyOneSpawnFor(BotType botType) const {
  switch (botType) {
    case BotType::Bot1:
      return spawnPointBot1 && !spawnPointBot2;
    case BotType::Bot2:
      return spawnPointBot2 && !spawnPointBot1;
    default:
      return false;
  }
}

void Area::SpawnVehicles() {
  if (spawnPointBot1) SpawnVehicle(BotType::Bot1);
  if (spawnPointBot2) SpawnVehicle(BotType::Bot2);
}

// Fetches the shared bot from AreaManager, resets it, moves it to this area's spawn point, gives
// its follower this area's path and records it in the slot. The follower's path is set before Init
// is called. If the manager or the bot is missing, nothing changes.
void Area::SpawnVehicle(BotType botType) {
  AreaManager* manager = AreaManager::Instance();
  if (!manager) return;
  Vehicle* bot = botType == BotType::Bot2 ? manager->greenBot.Get() : manager->redBot.Get();
  if (!bot) return;
  // A wrecked bot is not brought back; its slot is emptied so DisableIfEmpty can count it as gone.
  if (bot->isDestroyed) {
    deleteBotFromTrap(botType);
    return;
  }
  bot->ResetAll(false);
  if (engine::Transform* spawn = GetSpawnPoint(botType)) bot->PlaceAt(spawn->position(), spawn->rotation());
  if (VehicleSplineFollow2* follower = bot->spline.Get()) {
    follower->path = GetPathForBot(botType);
    follower->Init();
  }
  AssignBotByType(botType, bot);
}

void Area::OnTrapEnter() {
  AreaManager* manager = AreaManager::Instance();
  // Recorded before the lap test, so the player's area is known even on laps when the trap stays
  // idle.
  if (manager) manager->playerArea = this;
  // With activeOnLoop = 2, lap 1 stops here (1 < 2) and lap 2 goes on. The camera offset further
  // down is skipped as well.
  if (CurrentLap() < activeOnLoop) return;
  // Must run before the switch, which sets animUsed; otherwise a prop's first triggering would not
  // be counted.
  if (manager && (trapType == TrapType::Vehicle || trapType == TrapType::Rocks ||
                  (trapType == TrapType::Destroyable && !animUsed)))
    manager->trapsTriggered += 1;
  switch (trapType) {
    case TrapType::Vehicle:
      if (Vehicle* b = bot1.Get()) b->StartEngine();
      if (Vehicle* b = bot2.Get()) b->StartEngine();
      break;
    case TrapType::Rocks:
      for (const auto& rock : _rigidbodies)
        if (engine::Rigidbody* body = rock.Get()) {
          // A kinematic body ignores gravity, so both settings have to change for the rock to
          // fall.
          body->SetUseGravity(true);
          body->SetIsKinematic(false);
        }
      break;
    case TrapType::Destroyable:
      // The animation plays once; entering again does nothing until Restore clears animUsed.
      if (!animUsed) {
        if (engine::Animation* anim = animation.Get()) anim->Play();
        animUsed = true;
        if (auto* prop = destroyable.Get()) prop->isEnabled = true;
      }
      break;
    case TrapType::None:
      break;
  }
  if (changeCameraOffset)
    if (FollowCamera* camera = FollowCamera::Instance()) camera->SetOffset(backCamera, upCamera, rightCamera);
}

void Area::OnTrapExit() {
  AreaManager* manager = AreaManager::Instance();
  // If the player has already entered another area, playerArea points there and must not be
  // cleared by this late exit.
  if (manager && manager->playerArea.Get() == this) manager->playerArea.Reset();
  if (changeCameraOffset)
    if (FollowCamera* camera = FollowCamera::Instance()) camera->Reset();
  if (trapType == TrapType::Destroyable)
    if (auto* prop = destroyable.Get()) prop->isEnabled = false;
  if (trapType != TrapType::Vehicle) return;
  if (Vehicle* b = bot1.Get()) {
    b->StopEngine();
    // A living bot is moved to its next trap by SpawnVehicle, which assigns it there without
    // emptying the slot here.
    if (b->IsAlive() && manager) manager->SetBotToNextTrap(BotType::Bot1);
  }
  if (Vehicle* b = bot2.Get()) {
    b->StopEngine();
    if (b->IsAlive() && manager) manager->SetBotToNextTrap(BotType::Bot2);
  }
  // Only wrecked bots give up their slots, so an area whose bot is still alive is not switched off
  // below.
  if (Vehicle* b = bot1.Get(); b && b->isDestroyed) bot1.Reset();
  if (Vehicle* b = bot2.Get(); b && b->isDestroyed) bot2.Reset();
  DisableIfEmpty();
}

// Applies to vehicle traps with both slots empty. Restore(true) or
// AreaManager::SetActiveTraps(true) switches the area on again.
void Area::DisableIfEmpty() {
  if (trapType != TrapType::Vehicle || bot1 || bot2) return;
  engine::Console::Info(kDisableIfEmpty + gameObject().name());
  gameObject().SetActive(false);
}

// Handles one kind of content and returns: bots if asked for, else the prop, else the animation,
// else the rocks. With spawnVehicles false, a vehicle trap without a prop or animation only has
// its routines stopped and animUsed cleared.
void Area::Restore(bool spawnVehicles) {
  StopAllRoutines();
  animUsed = false;
  if (spawnVehicles && trapType == TrapType::Vehicle) {
    gameObject().SetActive(true);
    SpawnVehicles();
    return;
  }
  if (auto* prop = destroyable.Get()) {
    prop->Restore();
    return;
  }
  if (engine::Animation* anim = animation.Get()) {
    anim->Stop();
    anim->transform().SetLocalRotation(initAnimRot);
    anim->transform().SetLocalPosition(initAnimPos);
    return;
  }
  if (trapType != TrapType::Rocks) return;
  // The pose lists stay empty until Awake has run for a rock trap, so their sizes bound the loop
  // too.
  for (std::size_t i = 0; i < _rigidbodies.size() && i < initPosList.size() && i < initRotList.size(); ++i) {
    engine::Rigidbody* body = _rigidbodies[i].Get();
    if (!body) continue;
    // The rock is frozen before it is moved, and the pose goes to both transform and body so that
    // scene and physics agree.
    body->SetUseGravity(false);
    body->SetIsKinematic(true);
    body->transform().SetPositionAndRotation(initPosList[i], initRotList[i]);
    body->SetPosition(initPosList[i]);
    body->SetRotation(initRotList[i]);
  }
}

// A missing path leaves pathBot1 untouched, whereas a missing spawn point, prop, animation or
// start point clears its reference. pathBot2 is not set here and has to be wired by hand.
void Area::FindReferences() {
  engine::GameObject& self = gameObject();
  for (auto* trigger : self.GetComponentsInChildren<TriggerDriveVehicle>(true)) trigger->area = this;
  for (auto* trigger : self.GetComponentsInChildren<TriggerStartAction>(true)) trigger->area = this;
  if (auto* path = self.GetComponentInChildren<BezierPath>(true)) pathBot1 = path;
  // Searches direct children only and needs the exact name; the first match wins.
  auto child = [&](const char* name) -> engine::Transform* {
    for (engine::Transform* c : transform().children())
      if (c->gameObject().name() == name) return c;
    return nullptr;
  };
  if (trapType == TrapType::Vehicle) {
    spawnPointBot1 = child(kRedSpawnName);
    spawnPointBot2 = child(kGreenSpawnName);
  }
  if (trapType == TrapType::Destroyable) {
    destroyable = self.GetComponentInChildren<REDudazuzOridare::Destroyable>(true);
    animation = self.GetComponentInChildren<engine::Animation>(true);
  }
  startPoint = child(kStartPointName);
}

}  // namespace game
