// The game's screen layer: the result panels (start, win, fail, crash), the player's hit-point bar, the
// start and restart buttons and the buttons that click with a sound. Drawing is the window's business;
// this is the state it draws, and headless runs and tests press the buttons directly.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "game/flow/GameTypes.h"
#include "game/flow/LevelSeams.h"

#include <string>
#include <vector>

namespace game {

// One result panel; shown and hidden by activating its object.
class Panel : public engine::Component {
 public:
  PanelsType panelType = PanelsType::Start;
  engine::WeakRef<engine::Button> button;  // the panel's own button (wired by the HUD's lists)

  static void Reflect(engine::TypeBuilder<Panel>& t);
  void ShowPanel(bool state);
};

// A bar: a filled image whose fill follows a value of 0..100, optionally coloured by how full it is and
// with a label that reads the value.
class ImageSlider : public engine::Component {
 public:
  engine::WeakRef<engine::Image> image;
  bool colorByFill = false;             // green when full, yellow at half, red when nearly empty
  engine::WeakRef<engine::Text> label;  // shows labelPrefix and the value, rounded
  std::string labelPrefix;

  static void Reflect(engine::TypeBuilder<ImageSlider>& t);
  void SetFill(float value);  // fill = value / 100
  // The bar's colour at a fill of 0..1.
  static engine::Color FillColor(float fraction);
};

class HUDManager : public engine::Component, public HudPanels {
 public:
  engine::WeakRef<ImageSlider> playerHPSlider;
  engine::WeakRef<engine::Button> startButton;
  std::vector<engine::WeakRef<Panel>> panelsList;
  std::vector<engine::WeakRef<engine::Button>> buttonsList;         // click with a sound
  std::vector<engine::WeakRef<engine::Button>> restartButtonsList;  // restart the level
  engine::WeakRef<Panel> findedPanel;                               // the last panel found by type
  engine::WeakRef<engine::Transform> loadingScreen;

  static void Reflect(engine::TypeBuilder<HUDManager>& t);
  static HUDManager* Instance() { return instance_.Get(); }

  void Awake() override;
  void OnDestroy() override;

  // HudPanels
  void OpenPanel(PanelsType panelType) override;
  void OpenPanelWithDelay(PanelsType panelType, float delay) override;  // game time
  void SetHP(float value) override;

  Panel* CloseAllAndGetPanel(PanelsType panelsType);
  void CloseAllPanels();
  void StartLevel();
  void RestartLevel();
  void PlayButtonSound();
  void SetActiveLoadingScreen(bool state);

  // The panel shown now (the first active one of the list), or nullptr.
  Panel* VisiblePanel() const;

 private:
  engine::Task<void> OpenPanelAfter(PanelsType panelType, float delay);

  static inline engine::WeakRef<HUDManager> instance_;
};

}  // namespace game
