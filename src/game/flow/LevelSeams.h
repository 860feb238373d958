// What the level flow and the cars ask of the HUD, the area manager and the follow camera. Those live in
// their own folders and may be missing from a level; each registers itself here while it exists and the
// callers do nothing when it is absent.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "game/flow/GameTypes.h"

#include <vector>

namespace engine {
struct Collision;
}

namespace REDudazuzOridare {
class Vehicle;
}

namespace game {

class BezierPath;
class VehicleSplineFollow2;

// One scene-wide implementer of interface I: the component that registered last, while it lives.
template <class I>
class SceneSeam {
 public:
  static I* Get() {
    engine::Component* c = current_.Get();
    return c ? dynamic_cast<I*>(c) : nullptr;
  }
  // `component` must implement I (a component that does not is refused by Get()).
  static void Set(engine::Component* component) { current_ = component; }
  static void ClearIf(const engine::Component* component) {
    if (current_.Get() == component) current_.Reset();
  }

 private:
  static inline engine::WeakRef<engine::Component> current_;
};

// The HUD's result panels and hit-point bar.
class HudPanels {
 public:
  virtual ~HudPanels() = default;
  virtual void OpenPanel(PanelsType panelType) = 0;
  virtual void OpenPanelWithDelay(PanelsType panelType, float delaySeconds) = 0;  // game time
  virtual void SetHP(float value) = 0;                                            // 0..100
  static HudPanels* Instance() { return SceneSeam<HudPanels>::Get(); }
};

// The area manager's traps and bots.
class TrapDirector {
 public:
  virtual ~TrapDirector() = default;
  virtual void ResetAllTraps() = 0;
  // Every car of the scene that is not the player's.
  virtual const std::vector<engine::WeakRef<REDudazuzOridare::Vehicle>>& BotVehicles() const = 0;
  virtual void DisableTrapsWithBot(BotType botType) = 0;
  virtual void CheckIf_PlayerWin() = 0;
  static TrapDirector* Instance() { return SceneSeam<TrapDirector>::Get(); }
};

// The camera that rides its own path beside the player.
class FollowCamera {
 public:
  virtual ~FollowCamera() = default;
  virtual void SetPaths(BezierPath* cameraPath, BezierPath* playerPath, VehicleSplineFollow2* player) = 0;
  // The target offsets an area sets while the player is inside it: units behind, above, to the right.
  virtual void SetOffset(float back, float up, float right) = 0;
  // The offsets recorded at start become the targets again.
  virtual void Reset() = 0;
  virtual void ForceUpdatePos() = 0;
  static FollowCamera* Instance() { return SceneSeam<FollowCamera>::Get(); }
};

// The spawn manager's floating damage numbers.
class DamageNumbers {
 public:
  virtual ~DamageNumbers() = default;
  // vehicleID 0 is the player, 1 and 2 the red and green bots; other ids show nothing.
  virtual void SpawnDamageNumber(int vehicleID, engine::Vector3 spawnPoint, float damageValue) = 0;
  static DamageNumbers* Instance() { return SceneSeam<DamageNumbers>::Get(); }
};

// The audio manager's one-shot sounds through its pool.
class GameAudio {
 public:
  virtual ~GameAudio() = default;
  virtual void Play(Sound sound) = 0;                                  // at the global volume, ignoring pause
  virtual void Play(Sound sound, float volume, bool ignorePause) = 0;  // at this volume
  static GameAudio* Instance() { return SceneSeam<GameAudio>::Get(); }
};

// A car's sound controller as the car sees it (the car's `soundController` field points at a component
// implementing this).
class CarSounds {
 public:
  virtual ~CarSounds() = default;
  virtual void OnCollision(const engine::Collision& collision, float force) = 0;
  // The car's forward speed magnitude in its own frame (units per second), written every physics step.
  virtual void SetVelo(float velo) = 0;
};

}  // namespace game
