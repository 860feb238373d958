/*
 * Holds the game's running time scale and two counters kept in the settings. Waking publishes the
 * instance and loads the counters, and starting then opens the start panel or starts the level.
 * Pausing changes the engine's scale alone, so the stored scale survives to be restored.
 */
#include "game/flow/GameManager.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "game/flow/GlobalString.h"
#include "game/flow/LevelManager.h"
#include "game/flow/LevelSeams.h"

namespace game {

void GameManager::Reflect(engine::TypeBuilder<GameManager>& t) {
  t.Base<engine::Component>();
  t.Field("TESTDEV_autostart", &GameManager::TESTDEV_autostart);
  t.Field("slowMotionOn", &GameManager::slowMotionOn);
  t.Field("useGUIInput", &GameManager::useGUIInput);
  t.Field("restoreTrapsOnStart", &GameManager::restoreTrapsOnStart);
  t.Field("musicBackground", &GameManager::musicBackground);
  t.Field("showPanelOnStart", &GameManager::showPanelOnStart);
  t.Field("inputBlocked", &GameManager::inputBlocked);
  t.Field("references", &GameManager::references);
  t.Field("collisionForceDetach", &GameManager::collisionForceDetach);
  t.Field("timeScale", &GameManager::timeScale);
  t.Field("countStartLvl0", &GameManager::countStartLvl0);
  t.Field("countEndLvl0", &GameManager::countEndLvl0);
}

// Takes effect at once, so setting a non-zero scale during a pause also ends it.
void GameManager::TimeScale(float value) {
  timeScale = value;
  engine::Time::SetTimeScale(value);
}

void GameManager::Pause() { engine::Time::SetTimeScale(0); }

void GameManager::UnPause() { engine::Time::SetTimeScale(timeScale); }

void GameManager::SwitchPause() {
  engine::Time::SetTimeScale(engine::Time::timeScale() == timeScale ? 0.0f : timeScale);
}

void GameManager::LoadData() {
  countStartLvl0 = engine::Settings::GetInt(GlobalString::countStartLvl0, 0);
  countEndLvl0 = engine::Settings::GetInt(GlobalString::countEndLvl0, 0);
}

void GameManager::SaveData() {
  engine::Settings::SetInt(GlobalString::countStartLvl0, countStartLvl0);
  engine::Settings::SetInt(GlobalString::countEndLvl0, countEndLvl0);
  engine::Settings::Save();
}

void GameManager::Awake() {
  engine::Time::SetTargetFrameRate(kTargetFrameRate);
  instance_ = this;
  gameObject().DontDestroyOnLoad();
  // Adopts the engine's current scale, replacing the value the field was loaded with.
  TimeScale(engine::Time::timeScale());
  LoadData();
  useGUIInput = true;
}

void GameManager::Start() {
  HudPanels* hud = HudPanels::Instance();
  if (showPanelOnStart && hud) {
    // The level is not started here when the panel opens.
    hud->OpenPanel(PanelsType::Start);
    return;
  }
  if (LevelManager* level = LevelManager::Instance())
    level->StartLevel();
  else
    engine::Console::Error("AR: GameManager: the level has no LevelManager; nothing to start");
}

void GameManager::OnDestroy() {
  // If another manager has since taken the slot, destroying this one must leave it registered.
  if (instance_.Get() == this) instance_.Reset();
}

}  // namespace game
