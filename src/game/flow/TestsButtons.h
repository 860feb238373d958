// Developer and tester tooling that ships with the game but takes no part in normal play: TestsButtons,
// a screen panel of buttons and sliders for tuning the follow camera, jumping along the course and
// resetting traps and cars; Temp_UIHelper and Temp_tests, keyboard and debug aids. All are placed in a
// level by its author, who wires the references; missing references make the matching part do nothing.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Task.h"

#include <string>
#include <vector>

namespace engine {
class Image;
class Slider;
class Text;
}  // namespace engine

namespace REDudazuzOridare {
class Vehicle;
}

namespace game {

class Area;
class BezierPath;
class VehicleSplineFollow2;

class TestsButtons : public engine::Component {
 public:
  static constexpr float kTeleportStep = 20;       // metres along the course
  static constexpr float kAreaStartOffset = -10;   // metres before the tuned area's start point
  static constexpr float kAutostartDelay = 0.5f;   // seconds of game time

  engine::WeakRef<VehicleSplineFollow2> playerSpline;  // taken from the level manager at start
  engine::WeakRef<BezierPath> path;
  bool visibleUI = false;
  bool visibleSlider = false;
  bool visibleSliderArea = false;
  std::vector<engine::WeakRef<engine::Image>> images;
  engine::WeakRef<engine::GameObject> buttons;
  engine::WeakRef<engine::GameObject> sliders;
  engine::WeakRef<engine::GameObject> slidersArea;
  std::vector<engine::WeakRef<engine::GameObject>> turnOffWhenSliders;
  engine::Color transparentColor{1, 1, 1, 0};
  engine::Color whiteColor{1, 1, 1, 0.2f};
  engine::WeakRef<engine::Slider> sliderTimeScale, sliderLookAt, sliderBack, sliderUp, sliderRight, sliderDistance,
      sliderBackArea, sliderUpArea, sliderRightArea;
  engine::WeakRef<engine::Text> TextTimeScale, TextLookAt, TextBack, TextUp, TextRight, TextDist, TextBackArea,
      TextUpArea, TextRightArea;
  engine::WeakRef<Area> a;  // the area being tuned

  static void Reflect(engine::TypeBuilder<TestsButtons>& t);

  void Start() override;
  void Update() override;

  void ToggleTraps(bool state);
  void ToggleSlowMotion(bool state);
  void SetVisibleUI();
  void SetVisibleSliders();
  void SetVisibleSlidersArea();
  void TeleportPlayerToPath();
  void TeleportPlayerToPath(float value);
  void TeleportForward();
  void TeleportBackward();
  void RestorePlayer();
  void ResetAllTraps();
  void PlayerHealUp();
  void HealBots();

  void OnValueChanged_TimeScale(float value);
  void OnValueChanged_SetLookAt(float value);
  void OnValueChanged_Back(float value);
  void OnValueChanged_Up(float value);
  void OnValueChanged_Right(float value);
  void OnValueChanged_Distance(float value);
  void OnValueChanged_BackArea(float value);
  void OnValueChanged_UpArea(float value);
  void OnValueChanged_RightArea(float value);

 private:
  REDudazuzOridare::Vehicle* PlayerCar() const;
  void ShowTurnOff(bool state);
  engine::Task<void> AutoStart();
};

// A speed read-out and keys for the player's car and the time scale.
class Temp_UIHelper : public engine::Component {
 public:
  static constexpr float kTimeScaleStep = 0.2f;
  engine::WeakRef<REDudazuzOridare::Vehicle> vehicle;
  engine::WeakRef<engine::Text> speedText;

  static void Reflect(engine::TypeBuilder<Temp_UIHelper>& t);
  // Not a frame callback: a level calls it when it wants the aid. Keys: Space puts the player back on the
  // course; 6 and 4 of the digit row raise and lower the time scale, 0 resets it (this build's keyboard
  // has no keypad codes).
  void Update2();
};

// Where a target lies seen from this object: logged every frame, and as side and signed angles.
class Temp_tests : public engine::Component {
 public:
  engine::WeakRef<engine::Transform> target;

  static void Reflect(engine::TypeBuilder<Temp_tests>& t);
  void Update() override;
  // -1 when the target is more than 1 unit to the right, 1 when more than 1 unit to the left, else 0.
  int Side() const;
  // Degrees from this object's forward to the target about its up axis (positive: to the right).
  float SignedAngleToTarget() const;
};

}  // namespace game
