/*
 * Filters trigger events by the tag of the object that entered and forwards them to the area, the
 * car or the level's managers. The handlers keep no progress of their own: trap state is left to
 * Area and AreaManager, and the lap count to LevelManager. Targets are looked up at the moment of
 * the event, and when one is absent that step is skipped.
 */
#include "game/course/LevelTriggers.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "game/course/Area.h"
#include "game/course/AreaManager.h"
#include "game/flow/GlobalString.h"
#include "game/flow/LevelManager.h"
#include "game/flow/NativeAnalytics.h"
#include "game/vehicle/Vehicle.h"

namespace game {

void TriggerDriveVehicle::Reflect(engine::TypeBuilder<TriggerDriveVehicle>& t) {
  t.Base<engine::Component>();
  t.Field("area", &TriggerDriveVehicle::area);
  t.Field("StartEngine", &TriggerDriveVehicle::StartEngine);
  t.Field("StopEngine", &TriggerDriveVehicle::StopEngine);
  t.Field("EndArea", &TriggerDriveVehicle::EndArea);
}

// The tag is part of each condition, so one volume with StartEngine and StopEngine set serves both
// kinds of car. With StartEngine and EndArea both set, a player reaches only the first branch and
// OnTrapExit is not called.
void TriggerDriveVehicle::OnTriggerEnter(engine::Collider& other) {
  engine::GameObject& entering = other.gameObject();
  if (StartEngine && entering.CompareTag(player)) {
    if (Area* a = area.Get()) a->OnTrapEnter();
  } else if (StopEngine && entering.CompareTag(bot)) {
    // The tagged collider may sit on a child of the car, so the search goes up through its
    // parents.
    if (auto* car = entering.GetComponentInParent<REDudazuzOridare::Vehicle>()) car->StopEngine();
  } else if (EndArea && entering.CompareTag(player)) {
    if (Area* a = area.Get()) a->OnTrapExit();
  }
}

void TriggerStartAction::Reflect(engine::TypeBuilder<TriggerStartAction>& t) {
  t.Base<engine::Component>();
  t.Field("area", &TriggerStartAction::area);
}

void TriggerStartAction::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag(player)) return;
  if (Area* a = area.Get()) a->OnTrapEnter();
}

void TriggerGameOver::Reflect(engine::TypeBuilder<TriggerGameOver>& t) { t.Base<engine::Component>(); }

void TriggerGameOver::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag(player)) return;
  NativeAnalytics::LogEvent(GlobalString::RED_TRIGGER);
  if (LevelManager* level = LevelManager::Instance()) level->TeleportPlayerToPath();
}

void Meta::Reflect(engine::TypeBuilder<Meta>& t) { t.Base<engine::Component>(); }

void Meta::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().CompareTag(player)) CompleteLoop();
}

// Kept apart from the tag check so that a lap can be completed without a collision. The two
// managers are handled independently: a missing one does not stop the other's step.
void Meta::CompleteLoop() {
  if (LevelManager* level = LevelManager::Instance()) level->loopCount += 1;
  if (AreaManager* manager = AreaManager::Instance()) manager->ResetTrapsOnLoop();
}

}  // namespace game
