/*
 * Lets a tester steer a running level with keys, buttons and sliders. Start picks up the player's
 * follower and path and connects the sliders; from then on the handlers write straight into the
 * follow camera, the chosen area or the level. The two slider panels share one pattern: opening
 * loads the current values and stops time, closing sets time going again. Managers are looked up
 * when needed and a missing one is skipped. Two small helper components follow, one for speed and
 * time scale, one for a target's relative position.
 */
#include "game/flow/TestsButtons.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"
#include "game/camera/VehicleCamera.h"
#include "game/camera/VehicleCameraFollow.h"
#include "game/course/Area.h"
#include "game/course/AreaManager.h"
#include "game/course/BezierPath.h"
#include "game/course/VehicleSplineFollow2.h"
#include "game/flow/GameManager.h"
#include "game/flow/HUDManager.h"
#include "game/flow/LevelManager.h"
#include "game/vehicle/Vehicle.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace game {

using REDudazuzOridare::Vehicle;

namespace {
constexpr const char* kTimeScaleLabel = "TimeScale ";
constexpr const char* kLookAtLabel = "LookAt ";
constexpr const char* kBackLabel = "Back ";
constexpr const char* kUpLabel = "Up ";
constexpr const char* kRightLabel = "Right ";
constexpr const char* kDistanceLabel = "Distance ";
constexpr const char* kSpeedLabel = "Speed: ";
constexpr const char* kAngleLog = "AR: angle ";

// Two decimals, so 12.3456 becomes "12.35". The largest floats need more than 32 characters;
// snprintf then cuts the text instead of writing past the buffer.
std::string Number(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
  return buffer;
}
// An unassigned text is skipped, so a panel may be wired up only in part; Fill and ShowObject
// treat their references the same way.
void Label(const engine::WeakRef<engine::Text>& text, const char* prefix, float value) {
  if (auto* t = text.Get()) t->text = prefix + Number(value);
}
void Fill(const engine::WeakRef<engine::Slider>& slider, float value) {
  if (auto* s = slider.Get()) s->SetValue(value);
}
void ShowObject(const engine::WeakRef<engine::GameObject>& object, bool state) {
  if (auto* o = object.Get()) o->SetActive(state);
}
}  // namespace

void TestsButtons::Reflect(engine::TypeBuilder<TestsButtons>& t) {
  t.Base<engine::Component>();
  t.Field("images", &TestsButtons::images);
  t.Field("buttons", &TestsButtons::buttons);
  t.Field("sliders", &TestsButtons::sliders);
  t.Field("slidersArea", &TestsButtons::slidersArea);
  t.Field("turnOffWhenSliders", &TestsButtons::turnOffWhenSliders);
  t.Field("sliderTimeScale", &TestsButtons::sliderTimeScale);
  t.Field("sliderLookAt", &TestsButtons::sliderLookAt);
  t.Field("sliderBack", &TestsButtons::sliderBack);
  t.Field("sliderUp", &TestsButtons::sliderUp);
  t.Field("sliderRight", &TestsButtons::sliderRight);
  t.Field("sliderDistance", &TestsButtons::sliderDistance);
  t.Field("sliderBackArea", &TestsButtons::sliderBackArea);
  t.Field("sliderUpArea", &TestsButtons::sliderUpArea);
  t.Field("sliderRightArea", &TestsButtons::sliderRightArea);
  t.Field("TextTimeScale", &TestsButtons::TextTimeScale);
  t.Field("TextLookAt", &TestsButtons::TextLookAt);
  t.Field("TextBack", &TestsButtons::TextBack);
  t.Field("TextUp", &TestsButtons::TextUp);
  t.Field("TextRight", &TestsButtons::TextRight);
  t.Field("TextDist", &TestsButtons::TextDist);
  t.Field("TextBackArea", &TestsButtons::TextBackArea);
  t.Field("TextUpArea", &TestsButtons::TextUpArea);
  t.Field("TextRightArea", &TestsButtons::TextRightArea);
}

Vehicle* TestsButtons::PlayerCar() const {
  LevelManager* level = LevelManager::Instance();
  return level ? level->playerVehicle.Get() : nullptr;
}

void TestsButtons::Start() {
  // Both colours are white and differ only in alpha, so SetVisibleUI hides the images without
  // deactivating their objects.
  transparentColor = {1, 1, 1, 0};
  whiteColor = {1, 1, 1, 0.2f};
  if (LevelManager* level = LevelManager::Instance()) {
    // A follower assigned on the level wins; the car's own is used only when that is empty.
    VehicleSplineFollow2* follower = level->playerSplineFollow.Get();
    if (!follower)
      if (Vehicle* car = level->playerVehicle.Get()) follower = car->spline.Get();
    playerSpline = follower;
    path = level->playerPath.Get();
  }
  if (auto* s = sliderDistance.Get(); s && path) {
    // The range is set first because the start value is folded into it: on a path of length 400, a
    // follower at 950 gives 150. The handlers are attached further down, so this assignment cannot
    // teleport the car.
    s->maxValue = path->length();
    if (auto* follower = playerSpline.Get()) s->value = std::fmod(follower->distOnPath, s->maxValue);
  }
  // Pairs each slider reference with its handler, so that one loop can do the null check and the
  // subscription for all of them.
  const std::pair<engine::WeakRef<engine::Slider>*, void (TestsButtons::*)(float)> handlers[] = {
      {&sliderTimeScale, &TestsButtons::OnValueChanged_TimeScale},
      {&sliderLookAt, &TestsButtons::OnValueChanged_SetLookAt},
      {&sliderBack, &TestsButtons::OnValueChanged_Back},
      {&sliderUp, &TestsButtons::OnValueChanged_Up},
      {&sliderRight, &TestsButtons::OnValueChanged_Right},
      {&sliderDistance, &TestsButtons::OnValueChanged_Distance},
      {&sliderBackArea, &TestsButtons::OnValueChanged_BackArea},
      {&sliderUpArea, &TestsButtons::OnValueChanged_UpArea},
      {&sliderRightArea, &TestsButtons::OnValueChanged_RightArea}};
  for (const auto& [slider, handler] : handlers)
    if (auto* s = slider->Get()) s->onValueChanged.Add(this, handler);
  GameManager* game = GameManager::Instance();
  if (game && game->TESTDEV_autostart) StartRoutine(AutoStart());
}

engine::Task<void> TestsButtons::AutoStart() {
  // After this wait the remaining steps run in one go: panels closed, level started, then the car
  // teleported to the path.
  co_await engine::WaitForSeconds{kAutostartDelay};
  if (HUDManager* hud = HUDManager::Instance()) hud->CloseAllPanels();
  if (LevelManager* level = LevelManager::Instance()) {
    level->StartLevel();
    level->TeleportPlayerToPath();
  }
}

void TestsButtons::Update() {
  using engine::Input;
  using engine::KeyCode;
  if (Input::GetKeyDown(KeyCode::Tab)) SetVisibleSliders();
  if (Input::GetKeyDown(KeyCode::Space)) {
    Vehicle* car = PlayerCar();
    // Space starts a level only while the car is not driving, so pressing it during a run does
    // nothing. R has no such condition.
    if (car && !car->Drive) {
      if (HUDManager* hud = HUDManager::Instance()) hud->CloseAllPanels();
      if (LevelManager* level = LevelManager::Instance()) level->StartLevel();
    }
  }
  if (Input::GetKeyDown(KeyCode::R))
    if (LevelManager* level = LevelManager::Instance()) level->RestartLevel();
}

void TestsButtons::ToggleTraps(bool state) {
  if (AreaManager* areas = AreaManager::Instance()) areas->SetActiveTraps(state);
}

void TestsButtons::ToggleSlowMotion(bool state) {
  if (GameManager* game = GameManager::Instance()) game->slowMotionOn = state;
}

void TestsButtons::SetVisibleUI() {
  visibleUI = !visibleUI;
  for (const auto& ref : images)
    if (auto* image = ref.Get()) image->color = visibleUI ? whiteColor : transparentColor;
  ShowObject(buttons, visibleUI);
}

// Callers pass the opposite of their panel's state, so these objects are hidden while a slider
// panel is open and come back when it closes.
void TestsButtons::ShowTurnOff(bool state) {
  for (const auto& o : turnOffWhenSliders) ShowObject(o, state);
}

void TestsButtons::SetVisibleSliders() {
  visibleSlider = !visibleSlider;
  ShowObject(sliders, visibleSlider);
  ShowTurnOff(!visibleSlider);
  if (visibleSlider) {
    if (auto* follower = playerSpline.Get()) Label(TextDist, kDistanceLabel, follower->distOnPath);
    // Must be read before time is stopped below: the slider keeps the running scale, for example
    // 0.5, and closing the panel applies it. Read afterwards it would hold 0 and the game would
    // stay frozen on closing.
    Fill(sliderTimeScale, engine::Time::timeScale());
    if (VehicleCameraFollow* camera = VehicleCameraFollow::Instance()) {
      Fill(sliderLookAt, camera->offsetForwardLookAt);
      Fill(sliderBack, camera->backCamera);
      Fill(sliderUp, camera->upCamera);
      Fill(sliderRight, camera->rightCamera);
    }
    engine::Time::SetTimeScale(0);
  } else {
    // Without a time scale slider, closing the panel returns to normal speed.
    const float scale = sliderTimeScale ? sliderTimeScale->value : 1.0f;
    if (GameManager* game = GameManager::Instance())
      game->TimeScale(scale);
    else
      engine::Time::SetTimeScale(scale);
  }
}

// Opening selects the area nearest to the player and loads its camera offsets into the sliders.
// Closing puts the car near that area's start, resets the traps and resumes time, so the area can
// be driven again with the new offsets.
void TestsButtons::SetVisibleSlidersArea() {
  visibleSliderArea = !visibleSliderArea;
  ShowObject(slidersArea, visibleSliderArea);
  ShowTurnOff(!visibleSliderArea);
  if (visibleSliderArea) {
    if (auto* camera = REDudazuzOridare::VehicleCamera::Instance()) camera->StopAllRoutines();
    // Drops the choice of the previous opening. If no car or area manager is found now, nothing is
    // selected and closing teleports nobody.
    a.Reset();
    if (Vehicle* car = PlayerCar(); car && AreaManager::Instance()) {
      const engine::Vector3 p = car->transform().position();
      // Starting at infinity lets the first live area be accepted. The comparison is strict, so at
      // distances 30, 12 and 12 the second area is kept.
      float best = std::numeric_limits<float>::infinity();
      for (const auto& ref : AreaManager::Instance()->areas) {
        Area* area = ref.Get();
        if (!area) continue;
        // An area is measured from its start point if it has one, otherwise from its own
        // transform. Closing picks its teleport target by the same rule.
        const engine::Transform& at = area->startPoint ? *area->startPoint.Get() : area->transform();
        const float d = engine::Distance(at.position(), p);
        if (d < best) {
          best = d;
          a = area;
        }
      }
    }
    if (Area* area = a.Get()) {
      Fill(sliderBackArea, area->backCamera);
      Fill(sliderUpArea, area->upCamera);
      Fill(sliderRightArea, area->rightCamera);
      Label(TextBackArea, kBackLabel, area->backCamera);
      Label(TextUpArea, kUpLabel, area->upCamera);
      Label(TextRightArea, kRightLabel, area->rightCamera);
    }
    // Time stops even when no area was found, and the closing branch resumes it in that case too.
    engine::Time::SetTimeScale(0);
  } else {
    if (Area* area = a.Get())
      if (LevelManager* level = LevelManager::Instance()) {
        const engine::Transform& at = area->startPoint ? *area->startPoint.Get() : area->transform();
        level->TeleportPlayerTo(at, kAreaStartOffset);
      }
    ResetAllTraps();
    if (GameManager* game = GameManager::Instance())
      game->UnPause();
    else
      engine::Time::SetTimeScale(1);
    // Only the camera goes back to its own offsets; the values tried with the sliders remain in
    // the area.
    if (VehicleCameraFollow* camera = VehicleCameraFollow::Instance()) camera->Reset();
  }
}

void TestsButtons::TeleportPlayerToPath() {
  if (LevelManager* level = LevelManager::Instance()) level->TeleportPlayerToPath();
}
void TestsButtons::TeleportPlayerToPath(float value) {
  if (LevelManager* level = LevelManager::Instance()) level->TeleportPlayerToPath(value);
}
void TestsButtons::TeleportForward() { TeleportPlayerToPath(kTeleportStep); }
void TestsButtons::TeleportBackward() { TeleportPlayerToPath(-kTeleportStep); }
void TestsButtons::RestorePlayer() {
  if (LevelManager* level = LevelManager::Instance()) level->RestorePlayer();
}
void TestsButtons::ResetAllTraps() {
  if (AreaManager* areas = AreaManager::Instance()) areas->ResetAllTraps();
}
void TestsButtons::PlayerHealUp() {
  if (Vehicle* car = PlayerCar()) car->RestoreAllParts();
}
void TestsButtons::HealBots() {
  if (AreaManager* areas = AreaManager::Instance()) areas->HealBots();
}

// ---- slider handlers: only while the follow camera exists

void TestsButtons::OnValueChanged_TimeScale(float value) {
  // Only the label changes here. Time is stopped while the panel is open, and the chosen scale
  // takes effect when SetVisibleSliders closes it.
  if (VehicleCameraFollow::Instance()) Label(TextTimeScale, kTimeScaleLabel, value);
}
void TestsButtons::OnValueChanged_SetLookAt(float value) {
  VehicleCameraFollow* camera = VehicleCameraFollow::Instance();
  if (!camera) return;
  camera->offsetForwardLookAt = value;
  Label(TextLookAt, kLookAtLabel, value);
}
void TestsButtons::OnValueChanged_Back(float value) {
  VehicleCameraFollow* camera = VehicleCameraFollow::Instance();
  if (!camera) return;
  camera->backCamera = value;
  Label(TextBack, kBackLabel, value);
}
void TestsButtons::OnValueChanged_Up(float value) {
  VehicleCameraFollow* camera = VehicleCameraFollow::Instance();
  if (!camera) return;
  camera->upCamera = value;
  Label(TextUp, kUpLabel, value);
}
void TestsButtons::OnValueChanged_Right(float value) {
  VehicleCameraFollow* camera = VehicleCameraFollow::Instance();
  if (!camera) return;
  camera->rightCamera = value;
  Label(TextRight, kRightLabel, value);
}
void TestsButtons::OnValueChanged_Distance(float value) {
  if (!VehicleCameraFollow::Instance()) return;
  // The car moves with each change of the slider, not when the panel closes; the value is a
  // distance along the path, within the range set in Start.
  if (LevelManager* level = LevelManager::Instance()) level->TeleportPlayerToPathDist(value);
  Label(TextDist, kDistanceLabel, value);
}
// Stores the value in the selected area, so it outlasts the panel, and shows it on the camera. The
// other two offsets are passed on as the camera holds them, so one slider changes one axis.
void TestsButtons::OnValueChanged_BackArea(float value) {
  VehicleCameraFollow* camera = VehicleCameraFollow::Instance();
  if (!camera) return;
  if (Area* area = a.Get()) area->backCamera = value;
  camera->SetOffset(value, camera->upCamera, camera->rightCamera);
  camera->_backCamera = value;  // at once, not eased
  // Places the camera now, so the change can be seen while the panel holds time at 0.
  camera->ForceUpdatePos();
  Label(TextBackArea, kBackLabel, value);
}
void TestsButtons::OnValueChanged_UpArea(float value) {
  VehicleCameraFollow* camera = VehicleCameraFollow::Instance();
  if (!camera) return;
  if (Area* area = a.Get()) area->upCamera = value;
  // With 6 behind and 1 to the right on the camera, a slider value of 3 passes (6, 3, 1).
  camera->SetOffset(camera->backCamera, value, camera->rightCamera);
  camera->_upCamera = value;
  camera->ForceUpdatePos();
  Label(TextUpArea, kUpLabel, value);
}
void TestsButtons::OnValueChanged_RightArea(float value) {
  VehicleCameraFollow* camera = VehicleCameraFollow::Instance();
  if (!camera) return;
  // With no area selected the camera still follows the slider, but nothing is stored.
  if (Area* area = a.Get()) area->rightCamera = value;
  camera->SetOffset(camera->backCamera, camera->upCamera, value);
  camera->_rightCamera = value;
  camera->ForceUpdatePos();
  Label(TextRightArea, kRightLabel, value);
}

// ---- Temp_UIHelper

void Temp_UIHelper::Reflect(engine::TypeBuilder<Temp_UIHelper>& t) {
  t.Base<engine::Component>();
  t.Field("vehicle", &Temp_UIHelper::vehicle);
  t.Field("speedText", &Temp_UIHelper::speedText);
}

void Temp_UIHelper::Update2() {
  using engine::Input;
  using engine::KeyCode;
  if (auto* text = speedText.Get())
    if (Vehicle* car = vehicle.Get()) text->text = kSpeedLabel + std::to_string(std::lround(car->speed));
  if (Input::GetKeyDown(KeyCode::Space))
    if (LevelManager* level = LevelManager::Instance()) level->TeleportPlayerToPath();
  GameManager* game = GameManager::Instance();
  // Goes through the game manager when there is one, as the slider panel does, and sets the
  // engine's scale directly otherwise.
  auto setScale = [game](float value) {
    if (game)
      game->TimeScale(value);
    else
      engine::Time::SetTimeScale(value);
  };
  if (Input::GetKeyDown(KeyCode::Alpha6)) setScale(engine::Time::timeScale() + kTimeScaleStep);
  // The lower bound stops a scale smaller than one step at 0 instead of letting it turn negative.
  if (Input::GetKeyDown(KeyCode::Alpha4)) setScale(std::max(0.0f, engine::Time::timeScale() - kTimeScaleStep));
  if (Input::GetKeyDown(KeyCode::Alpha0)) setScale(1);
}

// ---- Temp_tests

void Temp_tests::Reflect(engine::TypeBuilder<Temp_tests>& t) {
  t.Base<engine::Component>();
  t.Field("target", &Temp_tests::target);
}

void Temp_tests::Update() {
  const engine::Transform* t = target.Get();
  if (!t) return;
  // The three logged numbers are the target's position in this object's own frame, so they change
  // when either of the two moves or this one turns. A line is written on every update while a
  // target is set.
  const engine::Vector3 local = transform().InverseTransformPoint(t->position());
  engine::Console::Info(std::string(kAngleLog) + "(" + Number(local.x) + ", " + Number(local.y) + ", " +
                        Number(local.z) + ")");
}

// The sign is opposite to the target's local x: 2.5 gives -1 and -2.5 gives 1. The band from -1 to
// 1, both ends included, gives 0, as does a missing target.
int Temp_tests::Side() const {
  const engine::Transform* t = target.Get();
  if (!t) return 0;
  const float x = transform().InverseTransformPoint(t->position()).x;
  if (x > 1) return -1;
  if (x < -1) return 1;
  return 0;
}

// Measured from this object's forward direction to the line towards the target, about its up axis.
// A result of 0 can mean straight ahead or no target, so callers that need the difference must
// check target themselves.
float Temp_tests::SignedAngleToTarget() const {
  const engine::Transform* t = target.Get();
  if (!t) return 0;
  return engine::SignedAngle(transform().forward(), t->position() - transform().position(), transform().up());
}

}  // namespace game
