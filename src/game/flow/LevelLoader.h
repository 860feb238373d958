// Switching between the level objects of a scene behind a full-screen cover that fades in and out.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"

#include <vector>

namespace game {

// A full-screen cover and its label; each fade drives the alpha of both colours once per frame.
class Fader : public engine::Component {
 public:
  static constexpr float kHoldSeconds = 1;  // between the two halves of FadeInAndOut / FadeOutAndIn

  engine::WeakRef<engine::Image> background;
  engine::WeakRef<engine::Text> backgroundLabel;
  engine::Color color{0, 0, 0, 1};
  engine::Color colorText{1, 1, 1, 1};

  static void Reflect(engine::TypeBuilder<Fader>& t);

  void FadeIn();   // shows the fader's object, then alpha 0 -> 1
  void FadeOut();  // alpha 1 -> 0, then hides the fader's object
  void FadeInAndOut();
  void FadeOutAndIn();

  float alpha() const { return color.a; }

 private:
  void SetAlpha(float a);
  engine::Task<void> FadeInSteps();
  engine::Task<void> FadeOutSteps();
  engine::Task<void> FadeInRoutine();
  engine::Task<void> FadeOutRoutine();
  engine::Task<void> FadeInAndOutRoutine();
  engine::Task<void> FadeOutAndInRoutine();
};

class LevelLoader : public engine::Component {
 public:
  static constexpr float kCoverSeconds = 1;      // after the fade-in starts, before the switch
  static constexpr float kSettleSeconds = 0.1f;  // between hiding the old level and showing the next

  engine::WeakRef<Fader> fader;
  int currentLvlID = 0;  // index of the active level object; only grows
  std::vector<engine::WeakRef<engine::Transform>> levels;

  static void Reflect(engine::TypeBuilder<LevelLoader>& t);
  static LevelLoader* Instance() { return instance_.Get(); }

  // The level object (index into `levels`) the next loader to wake shows instead of the first one; used
  // once, then back to 0. An index past the list is ignored (the caller checks it against `levels`).
  static void RequestStartLevel(int index) { requestedStart_ = index; }

  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Switches to the next level object. Past the last one it refuses with an error and changes nothing;
  // while a switch is under way a second call is ignored (a double click must not skip a level).
  void LoadNextLevel();
  bool Switching() const { return switching_; }
  bool HasNextLevel() const { return currentLvlID >= 0 && currentLvlID + 1 < static_cast<int>(levels.size()); }

 private:
  engine::Task<void> LoadNextLevelRoutine();

  void ShowOnly(int index);

  bool switching_ = false;
  static inline engine::WeakRef<LevelLoader> instance_;
  static inline int requestedStart_ = 0;
};

// The win panel's offer of the next level: while the panel shows, its button is there only when the
// level loader has a level after the current one; a click switches to it.
class NextLevelButton : public engine::Component {
 public:
  engine::WeakRef<engine::Button> button;

  static void Reflect(engine::TypeBuilder<NextLevelButton>& t);
  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;
  void OnClicked();
};

}  // namespace game
