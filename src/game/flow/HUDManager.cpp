/*
 * Carries out the HUD's work: it switches result panels, fills the hit-point bar and passes button
 * presses on to the level and the audio. Awake publishes the HUD as the instance and as the
 * scene's HudPanels, then hooks the buttons; OnDestroy undoes this. Panel changes run through the
 * panel list, where opening one panel first hides the rest. Most references are weak and are
 * tested before use, so an unset slider, button or panel is skipped.
 */
#include "game/flow/HUDManager.h"

#include "engine/core/GameObject.h"
#include "game/flow/LevelManager.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace game {

void Panel::Reflect(engine::TypeBuilder<Panel>& t) {
  t.Base<engine::Component>();
  t.Field("panelType", &Panel::panelType);
  t.Field("button", &Panel::button);
}

void Panel::ShowPanel(bool state) { gameObject().SetActive(state); }

void ImageSlider::Reflect(engine::TypeBuilder<ImageSlider>& t) {
  t.Base<engine::Component>();
  t.Field("image", &ImageSlider::image);
  t.Field("colorByFill", &ImageSlider::colorByFill);
  t.Field("label", &ImageSlider::label);
  t.Field("labelPrefix", &ImageSlider::labelPrefix);
}

// Blends in two halves that meet at yellow, at 0.5. For example, 0.75 gives mix(kHalf, kFull,
// 0.5), midway from yellow to green with red at 0.57; 0.25 gives the midpoint of red and yellow.
// Values outside 0..1 take the end colours.
engine::Color ImageSlider::FillColor(float fraction) {
  // A full bar must not read as a warning: red only as it runs out.
  constexpr engine::Color kFull{0.18f, 0.78f, 0.33f, 1};  // green
  constexpr engine::Color kHalf{0.96f, 0.83f, 0.37f, 1};  // yellow
  constexpr engine::Color kEmpty{0.9f, 0.22f, 0.27f, 1};  // red
  const float f = engine::Clamp01(fraction);
  const auto mix = [](const engine::Color& a, const engine::Color& b, float t) {
    return engine::Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
  };
  return f >= 0.5f ? mix(kHalf, kFull, (f - 0.5f) * 2) : mix(kEmpty, kHalf, f * 2);
}

void ImageSlider::SetFill(float value) {
  if (engine::Image* i = image.Get()) {
    i->SetFillAmount(value / 100.0f);
    if (colorByFill) i->color = FillColor(value / 100.0f);
  }
  // The label is clamped before rounding, so 120 reads 100 and 49.6 reads 50, whatever fill the
  // image was given.
  if (engine::Text* t = label.Get())
    t->text = labelPrefix + std::to_string(static_cast<long>(std::lround(std::clamp(value, 0.0f, 100.0f))));
}

void HUDManager::Reflect(engine::TypeBuilder<HUDManager>& t) {
  t.Base<engine::Component>();
  t.Field("playerHPSlider", &HUDManager::playerHPSlider);
  t.Field("startButton", &HUDManager::startButton);
  t.Field("panelsList", &HUDManager::panelsList);
  t.Field("buttonsList", &HUDManager::buttonsList);
  t.Field("restartButtonsList", &HUDManager::restartButtonsList);
  t.Field("loadingScreen", &HUDManager::loadingScreen);
}

void HUDManager::Awake() {
  // The HUD that woke last becomes the instance, replacing an earlier one.
  instance_ = this;
  SceneSeam<HudPanels>::Set(this);
  if (engine::Button* b = startButton.Get()) b->onClick.Add(this, &HUDManager::StartLevel);
  for (const auto& ref : buttonsList)
    if (engine::Button* b = ref.Get()) b->onClick.Add(this, &HUDManager::PlayButtonSound);
  for (const auto& ref : restartButtonsList)
    if (engine::Button* b = ref.Get()) b->onClick.Add(this, &HUDManager::RestartLevel);
}

void HUDManager::OnDestroy() {
  // Clear drops every listener of these buttons, not only this HUD's.
  for (const auto& ref : buttonsList)
    if (engine::Button* b = ref.Get()) b->onClick.Clear();
  // The start and restart buttons may outlive the HUD; they must not call into it afterwards.
  if (engine::Button* b = startButton.Get()) b->onClick.Remove(this, &HUDManager::StartLevel);
  for (const auto& ref : restartButtonsList)
    if (engine::Button* b = ref.Get()) b->onClick.Remove(this, &HUDManager::RestartLevel);
  // Reset only while this HUD is still the instance; a newer HUD that has taken the place keeps
  // it.
  if (instance_.Get() == this) instance_.Reset();
  SceneSeam<HudPanels>::ClearIf(this);
}

// Hides every listed panel, the requested one included, so the caller has to show the result
// again. If two panels share the type, the later one in the list wins.
Panel* HUDManager::CloseAllAndGetPanel(PanelsType panelsType) {
  for (const auto& ref : panelsList) {
    Panel* p = ref.Get();
    if (!p) continue;
    if (p->panelType == panelsType) findedPanel = p;
    p->ShowPanel(false);
  }
  return findedPanel.Get();
}

void HUDManager::OpenPanel(PanelsType panelType) {
  if (Panel* p = CloseAllAndGetPanel(panelType)) p->ShowPanel(true);
}

void HUDManager::OpenPanelWithDelay(PanelsType panelType, float delay) {
  StartRoutine(OpenPanelAfter(panelType, delay));
}

// The current panels stay up during the wait; they are hidden only when OpenPanel runs at its end.
engine::Task<void> HUDManager::OpenPanelAfter(PanelsType panelType, float delay) {
  co_await engine::WaitForSeconds{delay};
  OpenPanel(panelType);
}

void HUDManager::CloseAllPanels() {
  for (const auto& ref : panelsList)
    if (Panel* p = ref.Get()) p->ShowPanel(false);
}

void HUDManager::SetHP(float value) {
  if (ImageSlider* s = playerHPSlider.Get()) s->SetFill(value);
}

// The panels close first, so any panel the level opens while starting stays visible. Without a
// LevelManager the press still closes them.
void HUDManager::StartLevel() {
  CloseAllPanels();
  if (LevelManager* level = LevelManager::Instance()) level->StartLevel();
}

void HUDManager::RestartLevel() {
  CloseAllPanels();
  if (LevelManager* level = LevelManager::Instance()) level->RestartLevel();
}

void HUDManager::PlayButtonSound() {
  if (GameAudio* audio = GameAudio::Instance()) audio->Play(Sound::UIButton);
}

void HUDManager::SetActiveLoadingScreen(bool state) {
  if (engine::Transform* cover = loadingScreen.Get()) cover->gameObject().SetActive(state);
}

Panel* HUDManager::VisiblePanel() const {
  for (const auto& ref : panelsList)
    if (Panel* p = ref.Get(); p && p->gameObject().activeSelf()) return p;
  return nullptr;
}

}  // namespace game
