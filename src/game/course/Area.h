// One stretch of the course with its trap: two bots waiting at spawn points, rocks that fall, or an
// animated destructible prop. The area's trigger volumes tell it when the player arrives and leaves.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "game/flow/GameTypes.h"

#include <vector>

namespace engine {
class Animation;
class Rigidbody;
}  // namespace engine

namespace REDudazuzOridare {
class Vehicle;
class Destroyable;
}  // namespace REDudazuzOridare

namespace game {

class BezierPath;

class Area : public engine::Component {
 public:
  static constexpr const char* kDisableIfEmpty = "AR: DisableIfEmpty: ";
  // Child names the authoring step wires the area from.
  static constexpr const char* kRedSpawnName = "RedBot SpawnPoint";
  static constexpr const char* kGreenSpawnName = "GreenBot SpawnPoint";
  static constexpr const char* kStartPointName = "trigger start";

  int activeOnLoop = 0;  // the trap reacts only from this lap on (laps count from 1)
  TrapType trapType = TrapType::Vehicle;
  engine::WeakRef<engine::Transform> startPoint;
  engine::WeakRef<engine::Transform> spawnPointBot1;  // red
  engine::WeakRef<engine::Transform> spawnPointBot2;  // green
  engine::WeakRef<BezierPath> pathBot1;
  engine::WeakRef<BezierPath> pathBot2;
  engine::WeakRef<REDudazuzOridare::Vehicle> bot1;  // the bots currently assigned here
  engine::WeakRef<REDudazuzOridare::Vehicle> bot2;
  engine::WeakRef<REDudazuzOridare::Destroyable> destroyable;
  engine::WeakRef<engine::Animation> animation;
  engine::Quaternion initAnimRot{1, 0, 0, 0};  // local pose of the animated object at start
  engine::Vector3 initAnimPos{0, 0, 0};
  bool animUsed = false;
  std::vector<engine::WeakRef<engine::Rigidbody>> _rigidbodies;  // the rocks
  std::vector<engine::Vector3> initPosList;                      // rock poses at start, same order
  std::vector<engine::Quaternion> initRotList;
  bool changeCameraOffset = false;
  float backCamera = 20;  // camera offsets while the player is in the area (units)
  float upCamera = 5;
  float rightCamera = 0;
  float distAtPath = 0;  // cached distance along the player's path; 0 = not computed yet

  static void Reflect(engine::TypeBuilder<Area>& t);

  void Awake() override;
  void Start() override;

  void OnTrapEnter();
  void OnTrapExit();
  virtual void Restore(bool spawnVehicles);
  void SpawnVehicles();
  void SpawnVehicle(BotType botType);
  float GetDistOnPath();

  // Bot3 has no spawn point or path (std::logic_error); values outside the enumeration throw
  // std::out_of_range naming "botType".
  engine::Transform* GetSpawnPoint(BotType botType) const;
  BezierPath* GetPathForBot(BotType botType) const;
  void AssignBotByType(BotType botType, REDudazuzOridare::Vehicle* bot);
  void deleteBotFromTrap(BotType botType);
  bool HasOnlyOneSpawnFor(BotType botType) const;
  void DisableIfEmpty();
  // Authoring: wires the triggers, the bot path, the spawn and start points and the prop from the children.
  void FindReferences();
};

}  // namespace game
