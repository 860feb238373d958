// The trigger volumes laid along a course: drive triggers and start triggers of an area, the
// out-of-course volume and the lap line. Cars are told apart by the tag of the entering collider's object.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Reflection.h"

namespace game {

class Area;

// Starts an area's trap for the player, stops a bot at the end of its run, or closes the area for the
// player; the first of the three flags that matches the entering car wins.
class TriggerDriveVehicle : public engine::Component {
 public:
  static constexpr const char* player = "Player";
  static constexpr const char* bot = "Bot";

  engine::WeakRef<Area> area;
  bool StartEngine = false;
  bool StopEngine = false;
  bool EndArea = false;

  static void Reflect(engine::TypeBuilder<TriggerDriveVehicle>& t);
  void OnTriggerEnter(engine::Collider& other) override;
};

// Starts an area's trap when the player arrives.
class TriggerStartAction : public engine::Component {
 public:
  static constexpr const char* player = "Player";

  engine::WeakRef<Area> area;

  static void Reflect(engine::TypeBuilder<TriggerStartAction>& t);
  void OnTriggerEnter(engine::Collider& other) override;
};

// Off the course: reports it and puts the player's car back on the road. The level goes on.
class TriggerGameOver : public engine::Component {
 public:
  static constexpr const char* player = "Player";

  static void Reflect(engine::TypeBuilder<TriggerGameOver>& t);
  void OnTriggerEnter(engine::Collider& other) override;
};

// The lap line: counts the lap and restores the next trap ahead.
class Meta : public engine::Component {
 public:
  static constexpr const char* player = "Player";

  static void Reflect(engine::TypeBuilder<Meta>& t);
  void OnTriggerEnter(engine::Collider& other) override;
  void CompleteLoop();
};

}  // namespace game
