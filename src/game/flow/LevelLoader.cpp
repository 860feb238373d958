#include "game/flow/LevelLoader.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/flow/HUDManager.h"
#include "game/flow/LevelManager.h"

#include <string>

namespace game {

void Fader::Reflect(engine::TypeBuilder<Fader>& t) {
  t.Base<engine::Component>();
  t.Field("background", &Fader::background);
  t.Field("backgroundLabel", &Fader::backgroundLabel);
  t.Field("color", &Fader::color);
  t.Field("colorText", &Fader::colorText);
}

void Fader::SetAlpha(float a) {
  color.a = a;
  colorText.a = a;
  if (engine::Image* i = background.Get()) i->color = color;
  if (engine::Text* l = backgroundLabel.Get()) l->color = colorText;
}

engine::Task<void> Fader::FadeInSteps() {
  for (float i = 0; i <= 1; i += engine::Time::deltaTime()) {
    SetAlpha(i);
    co_await engine::NextFrame{};
  }
}

engine::Task<void> Fader::FadeOutSteps() {
  for (float i = 1; i >= 0; i -= engine::Time::deltaTime()) {
    SetAlpha(i);
    co_await engine::NextFrame{};
  }
}

engine::Task<void> Fader::FadeInRoutine() { co_await FadeInSteps(); }

engine::Task<void> Fader::FadeOutRoutine() {
  co_await FadeOutSteps();
  gameObject().SetActive(false);
}

engine::Task<void> Fader::FadeInAndOutRoutine() {
  co_await FadeInSteps();
  co_await engine::WaitForSeconds{kHoldSeconds};
  co_await FadeOutSteps();
}

engine::Task<void> Fader::FadeOutAndInRoutine() {
  co_await FadeOutSteps();
  co_await engine::WaitForSeconds{kHoldSeconds};
  co_await FadeInSteps();
}

void Fader::FadeIn() {
  if (!gameObject().activeSelf()) gameObject().SetActive(true);
  StartRoutine(FadeInRoutine());
}
void Fader::FadeOut() { StartRoutine(FadeOutRoutine()); }
void Fader::FadeInAndOut() { StartRoutine(FadeInAndOutRoutine()); }
void Fader::FadeOutAndIn() { StartRoutine(FadeOutAndInRoutine()); }

void LevelLoader::Reflect(engine::TypeBuilder<LevelLoader>& t) {
  t.Base<engine::Component>();
  t.Field("fader", &LevelLoader::fader);
  t.Field("currentLvlID", &LevelLoader::currentLvlID);
  t.Field("levels", &LevelLoader::levels);
}

void LevelLoader::Awake() {
  if (!instance_) instance_ = this;
  const int start = requestedStart_;
  requestedStart_ = 0;
  // The loader wakes before the level objects that follow it: the one switched off here never wakes.
  if (start > 0 && start < static_cast<int>(levels.size())) ShowOnly(start);
}

void LevelLoader::ShowOnly(int index) {
  for (std::size_t i = 0; i < levels.size(); ++i)
    if (engine::Transform* level = levels[i].Get(); level && static_cast<int>(i) != index)
      level->gameObject().SetActive(false);
  currentLvlID = index;
  if (engine::Transform* level = levels[static_cast<std::size_t>(index)].Get()) level->gameObject().SetActive(true);
}

void LevelLoader::OnDestroy() {
  if (instance_.Get() == this) instance_.Reset();
}

void LevelLoader::OnDisable() { switching_ = false; }  // its routine stops with it

void LevelLoader::LoadNextLevel() {
  if (switching_) {
    engine::Console::Info("AR: LoadNextLevel: the switch to level " + std::to_string(currentLvlID + 1) +
                          " is already under way");
    return;
  }
  if (!HasNextLevel()) {
    engine::Console::Error("AR: LoadNextLevel: level " + std::to_string(currentLvlID) + " is the last of " +
                           std::to_string(levels.size()) + " level objects; add one to 'levels' to go on");
    return;
  }
  switching_ = true;
  StartRoutine(LoadNextLevelRoutine());
}

engine::Task<void> LevelLoader::LoadNextLevelRoutine() {
  if (Fader* f = fader.Get()) f->FadeIn();
  co_await engine::WaitForSeconds{kCoverSeconds};
  // A second call made while an earlier switch was still covered has moved the index on since it was
  // checked; uncover the screen and stay on the level that is there.
  if (!HasNextLevel()) {
    engine::Console::Error("AR: LoadNextLevel: level " + std::to_string(currentLvlID) + " is the last of " +
                           std::to_string(levels.size()) + " level objects; add one to 'levels' to go on");
    switching_ = false;
    if (Fader* f = fader.Get()) f->FadeOut();
    co_return;
  }
  if (engine::Transform* old = levels[static_cast<std::size_t>(currentLvlID)].Get())
    old->gameObject().SetActive(false);
  currentLvlID += 1;
  // Objects are freed as soon as nothing owns them; there is no collector to run between levels.
  co_await engine::WaitForSeconds{kSettleSeconds};
  if (engine::Transform* next = levels[static_cast<std::size_t>(currentLvlID)].Get())
    next->gameObject().SetActive(true);
  // One frame for the new level's set-up (its managers' first frame), then it starts afresh: panels
  // closed, the player's car repaired on the new spawn point, traps and camera reset.
  co_await engine::NextFrame{};
  if (HUDManager* hud = HUDManager::Instance()) hud->CloseAllPanels();
  if (LevelManager* level = LevelManager::Instance()) level->RestartLevel();
  switching_ = false;
  if (Fader* f = fader.Get()) f->FadeOut();
}

void NextLevelButton::Reflect(engine::TypeBuilder<NextLevelButton>& t) {
  t.Base<engine::Component>();
  t.Field("button", &NextLevelButton::button);
}

void NextLevelButton::Awake() {
  if (engine::Button* b = button.Get()) b->onClick.Add(this, &NextLevelButton::OnClicked);
}

void NextLevelButton::OnClicked() {
  if (LevelLoader* loader = LevelLoader::Instance()) loader->LoadNextLevel();
}

void NextLevelButton::OnEnable() {
  engine::Button* b = button.Get();
  if (!b) return;
  const LevelLoader* loader = LevelLoader::Instance();
  b->gameObject().SetActive(loader && loader->HasNextLevel());
}

void NextLevelButton::OnDestroy() {
  if (engine::Button* b = button.Get()) b->onClick.Remove(this, &NextLevelButton::OnClicked);
}

}  // namespace game
