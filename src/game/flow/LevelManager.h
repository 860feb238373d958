// The life cycle of one level: the player's car on its spawn point, the timed start, restart, the
// teleports back onto the course, and the end of the level with its analytics events and result panel.
#pragma once

#include "engine/core/Assets.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "game/flow/GameTypes.h"
#include "game/flow/LevelConfigSO.h"

#include <optional>
#include <vector>

namespace REDudazuzOridare {
class Vehicle;
}

namespace game {

class BezierPath;
class VehicleSplineFollow2;

class LevelManager : public engine::Component {
 public:
  static constexpr float kStartDelaySeconds = 0.5f;  // real time between placement and engine start
  static constexpr float kEndPanelDelaySeconds = 2;  // crash and win panels
  static constexpr float kTeleportAimAhead = 5;      // the car faces the path point this far ahead

  engine::AssetRef<LevelConfigSO> config;
  engine::WeakRef<engine::Transform> playerSpawn;
  engine::WeakRef<REDudazuzOridare::Vehicle> playerVehicle;
  engine::WeakRef<VehicleSplineFollow2> playerSplineFollow;  // empty: the car's own follower
  engine::WeakRef<BezierPath> playerPath;
  engine::WeakRef<BezierPath> cameraPath;
  int loopCount = 1;  // lap being driven, raised by the lap line
  int loopCountMax = 0;
  float distInit = 0;  // the player's distance along the course at set-up

  // Raised after every teleport of the player's car (status lines and tests count them).
  engine::Event<> PlayerTeleported;
  // Raised when the level ends (fail or win), after the end events were sent.
  engine::Event<EndReason> LevelEnded;
  // How the level ended last (empty while it has not) and when, on the engine clock.
  std::optional<EndReason> lastResult;
  double lastResultTime = 0;
  // The attempt being played: 1 from set-up, one more at every restart (and at a start after an end).
  // A new attempt forgets the last result; the earlier attempts' results stay, in order.
  struct AttemptResult {
    EndReason reason = EndReason::None;
    double at = 0;  // engine clock
  };
  int attempt = 1;
  double attemptStartedAt = 0;  // game time (Time::time) when the attempt began
  std::vector<AttemptResult> earlierResults;

  static void Reflect(engine::TypeBuilder<LevelManager>& t);
  static LevelManager* Instance() { return instance_.Get(); }

  void StartLevel();
  void RestartLevel();
  void FinishLevel_Fail(EndReason endReason);
  void FinishLevel_Win();

  void TeleportPlayerToPath();
  void TeleportPlayerToPath(float offsetForward);
  void TeleportPlayerToPathDist(float dist);
  void TeleportPlayerTo(const engine::Vector3& pos, const engine::Vector3& dir);
  void TeleportPlayerTo(const engine::Transform& obj, float offset);
  void RestorePlayer();

  void Awake() override;
  void Start() override;  // Init()
  void OnDestroy() override;

  void Init();
  void SetCamera();
  void SetPlayerToInitPos();

 private:
  VehicleSplineFollow2* Follower() const;
  engine::Task<void> StartLevelRoutine();
  void NoteEnd(EndReason reason);
  void BeginAttempt();

  static inline engine::WeakRef<LevelManager> instance_;
};

}  // namespace game
