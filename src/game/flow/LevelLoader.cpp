/*
 * Switches between level objects of one scene behind a fading cover. LoadNextLevel checks that a
 * next level exists, then starts a routine that fades the cover in, deactivates the old level,
 * moves the index on, activates the next level and fades out. The Fader's public calls each start
 * a coroutine built from the same two stepping loops, which share the colours through SetAlpha.
 */
#include "game/flow/LevelLoader.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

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

// Alpha grows by the frame's seconds, so the fade takes about one second at any frame rate. With
// frames of 0.25 s it takes the values 0, 0.25, 0.5, 0.75 and 1.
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
  // FadeOutRoutine leaves the object inactive, so it is switched on again before the routine
  // starts.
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
  // The first loader to wake keeps the instance; later ones do not replace it.
  if (!instance_) instance_ = this;
}

void LevelLoader::OnDestroy() {
  if (instance_.Get() == this) instance_.Reset();
}

// With three levels, index 1 passes (2 < 3) and index 2 fails (3 < 3). An empty list or a negative
// index fails too, and each failure logs an error.
bool LevelLoader::HasNextLevel() const {
  if (currentLvlID >= 0 && currentLvlID + 1 < static_cast<int>(levels.size())) return true;
  engine::Console::Error("AR: LoadNextLevel: level " + std::to_string(currentLvlID) + " is the last of " +
                         std::to_string(levels.size()) + " level objects; add one to 'levels' to go on");
  return false;
}

void LevelLoader::LoadNextLevel() {
  if (!HasNextLevel()) return;
  StartRoutine(LoadNextLevelRoutine());
}

engine::Task<void> LevelLoader::LoadNextLevelRoutine() {
  if (Fader* f = fader.Get()) f->FadeIn();
  co_await engine::WaitForSeconds{kCoverSeconds};
  // A second call made while an earlier switch was still covered has moved the index on since it was
  // checked; uncover the screen and stay on the level that is there.
  if (!HasNextLevel()) {
    if (Fader* f = fader.Get()) f->FadeOut();
    co_return;
  }
  // The check just above keeps this index in range, as nothing is awaited in between. An empty
  // entry is skipped, but the index still moves on.
  if (engine::Transform* old = levels[static_cast<std::size_t>(currentLvlID)].Get())
    old->gameObject().SetActive(false);
  // Moved before the wait, so a call arriving meanwhile is checked against the new level.
  currentLvlID += 1;
  // Objects are freed as soon as nothing owns them; there is no collector to run between levels.
  co_await engine::WaitForSeconds{kSettleSeconds};
  if (engine::Transform* next = levels[static_cast<std::size_t>(currentLvlID)].Get())
    next->gameObject().SetActive(true);
  if (Fader* f = fader.Get()) f->FadeOut();
}

}  // namespace game
