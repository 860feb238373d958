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

  void Awake() override;
  void OnDestroy() override;

  // Switches to the next level object. Past the last one it refuses with an error and changes nothing.
  void LoadNextLevel();

 private:
  bool HasNextLevel() const;
  engine::Task<void> LoadNextLevelRoutine();

  static inline engine::WeakRef<LevelLoader> instance_;
};

}  // namespace game
