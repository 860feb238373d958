// The game-wide manager: frame rate, pause, and the two persistent level counters. Survives scene loads.
#pragma once

#include "engine/core/Assets.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "game/flow/ReferencesSO.h"

namespace game {

class GameManager : public engine::Component {
 public:
  static constexpr int kTargetFrameRate = 30;

  bool TESTDEV_autostart = false;
  bool slowMotionOn = true;  // slow motion on crashes is allowed
  bool useGUIInput = false;  // set when created: on-screen joystick (true) or keyboard axes (false)
  bool restoreTrapsOnStart = false;
  bool musicBackground = false;
  bool showPanelOnStart = false;  // open the start panel at scene start instead of starting at once
  bool inputBlocked = false;
  engine::AssetRef<ReferencesSO> references;
  float collisionForceDetach = 5;
  float timeScale = 1;  // the game's running time scale
  int countStartLvl0 = 0;
  int countEndLvl0 = 0;

  static void Reflect(engine::TypeBuilder<GameManager>& t);
  static GameManager* Instance() { return instance_.Get(); }

  float TimeScale() const { return timeScale; }
  void TimeScale(float value);
  void Pause();
  void UnPause();
  void SwitchPause();
  void LoadData();
  void SaveData();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  static inline engine::WeakRef<GameManager> instance_;
};

}  // namespace game
