// The level's areas and its two bots: places the bots at the next area ahead of the player that has a
// spawn point for them, switches off areas no bot can serve any more, restores traps at level start and
// at each lap, and finishes the level as won when every bot is destroyed.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "game/flow/GameTypes.h"
#include "game/flow/LevelSeams.h"

#include <vector>

namespace REDudazuzOridare {
class Vehicle;
}

namespace game {

class Area;

class AreaManager : public engine::Component, public TrapDirector {
 public:
  static constexpr const char* kDisableSingleArea = "AR: Disable Single Area";

  engine::WeakRef<REDudazuzOridare::Vehicle> redBot;  // level data, or spawned at start
  engine::WeakRef<REDudazuzOridare::Vehicle> greenBot;
  std::vector<engine::WeakRef<Area>> areas;        // course order as authored
  std::vector<engine::WeakRef<Area>> trapsBotAll;  // Vehicle areas; sorted by distance once placement ran
  std::vector<engine::WeakRef<Area>> trapsEnviro;
  std::vector<engine::WeakRef<Area>> trapsBot1;  // areas with a red spawn point
  std::vector<engine::WeakRef<Area>> trapsBot2;  // areas with a green spawn point
  std::vector<engine::WeakRef<REDudazuzOridare::Vehicle>> botVehicles;
  engine::WeakRef<Area> playerArea;  // the area the player entered last and has not left
  int trapsTriggered = 0;            // traps that reacted to the player since the level loaded

  static void Reflect(engine::TypeBuilder<AreaManager>& t);
  static AreaManager* Instance() { return instance_.Get(); }

  void Awake() override;
  void OnDestroy() override;

  // TrapDirector
  void ResetAllTraps() override;
  const std::vector<engine::WeakRef<REDudazuzOridare::Vehicle>>& BotVehicles() const override {
    return botVehicles;
  }
  void DisableTrapsWithBot(BotType botType) override;
  void CheckIf_PlayerWin() override;

  void ResetTrapsOnLoop();
  void SetBotToNextTrap(BotType botType);
  void HealBots();
  void SetActiveTraps(bool state);
  Area* GetNextTrap();
  Area* GetNextBotTrap();
  Area* GetNextAreaForBot(BotType botType);
  // Bot1 and Bot2 lists; nullptr for Bot3; std::out_of_range ("botType") for other values.
  std::vector<engine::WeakRef<Area>>* GetBotTrapsList(BotType botType);
  REDudazuzOridare::Vehicle* GetPlayerVehicle() const;
  std::vector<engine::Transform*> GetTransformListAreas() const;

 private:
  // The player's distance along the course (its follower's probe point); `fresh` recomputes it.
  float PlayerDistance(bool fresh) const;

  static inline engine::WeakRef<AreaManager> instance_;
};

}  // namespace game
