// Shared set-ups of the game tests: a runtime with the game's types, recording stand-ins for the HUD, the
// area manager and the follow camera, course paths, and the player's car from its template.
#pragma once

#include "support/TestRuntime.h"

#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics.h"
#include "game/course/BezierPath.h"
#include "game/course/SpecialSegments.h"
#include "game/course/VehicleSplineFollow2.h"
#include "game/flow/GameManager.h"
#include "game/flow/GameRegistration.h"
#include "game/flow/LevelManager.h"
#include "game/flow/LevelSeams.h"
#include "game/flow/NativeAnalytics.h"
#include "game/vehicle/Vehicle.h"
#include "platform/standins/AnalyticsStandIn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace game_test {

using engine::Vector3;
using REDudazuzOridare::Vehicle;

struct PanelCall {
  game::PanelsType type;
  float delay;  // -1 for OpenPanel
  double at;    // engine clock when asked
};

class RecordingHud : public engine::Component, public game::HudPanels {
 public:
  std::vector<PanelCall> panels;
  std::vector<float> hp;
  void Awake() override { game::SceneSeam<game::HudPanels>::Set(this); }
  void OnDestroy() override { game::SceneSeam<game::HudPanels>::ClearIf(this); }
  void OpenPanel(game::PanelsType t) override {
    panels.push_back({t, -1, engine::Time::realtimeSinceStartup()});
  }
  void OpenPanelWithDelay(game::PanelsType t, float d) override {
    panels.push_back({t, d, engine::Time::realtimeSinceStartup()});
  }
  void SetHP(float value) override { hp.push_back(value); }
};

class RecordingTraps : public engine::Component, public game::TrapDirector {
 public:
  std::vector<engine::WeakRef<Vehicle>> bots;
  std::vector<std::string> calls;
  void Awake() override { game::SceneSeam<game::TrapDirector>::Set(this); }
  void OnDestroy() override { game::SceneSeam<game::TrapDirector>::ClearIf(this); }
  void ResetAllTraps() override { calls.push_back("ResetAllTraps"); }
  const std::vector<engine::WeakRef<Vehicle>>& BotVehicles() const override { return bots; }
  void DisableTrapsWithBot(game::BotType t) override {
    calls.push_back("DisableTrapsWithBot " + std::to_string(static_cast<int>(t)));
  }
  void CheckIf_PlayerWin() override { calls.push_back("CheckIf_PlayerWin"); }
};

class RecordingCamera : public engine::Component, public game::FollowCamera {
 public:
  std::vector<std::string> calls;
  game::BezierPath* cameraPath = nullptr;
  game::BezierPath* playerPath = nullptr;
  game::VehicleSplineFollow2* player = nullptr;
  std::vector<engine::Vector3> offsets;  // (back, up, right) of every SetOffset, in order
  void Awake() override { game::SceneSeam<game::FollowCamera>::Set(this); }
  void OnDestroy() override { game::SceneSeam<game::FollowCamera>::ClearIf(this); }
  void SetPaths(game::BezierPath* c, game::BezierPath* p, game::VehicleSplineFollow2* f) override {
    cameraPath = c, playerPath = p, player = f;
    calls.push_back("SetPaths");
  }
  void SetOffset(float back, float up, float right) override {
    offsets.push_back({back, up, right});
    calls.push_back("SetOffset");
  }
  void Reset() override { calls.push_back("Reset"); }
  void ForceUpdatePos() override { calls.push_back("ForceUpdatePos"); }
};

// A runtime with input, physics and every game type; analytics go to the desktop stand-in, whose events
// file lives in the runtime's persistent folder. One at a time.
class GameWorld {
 public:
  explicit GameWorld(int frameRate = 30)
      : rt(test_support::TestRuntimeOptions{.targetFrameRate = frameRate}) {
    engine::RegisterCoreTypes();
    engine::RegisterPhysicsTypes();
    game::RegisterGameTypes();
    platform::standins::AnalyticsStandIn::Register();
    platform::standins::AnalyticsStandIn::SetConsent(true);  // these tests read the written events
    engine::RegisterInput(rt.runtime());
    engine::RegisterPhysics(rt.runtime());
    game::NativeAnalytics::ResetCounters();
  }
  test_support::TestRuntime rt;
};

class GameTest : public ::testing::Test {
 protected:
  std::unique_ptr<GameWorld> world_ = std::make_unique<GameWorld>();
  test_support::TestRuntime& rt() { return world_->rt; }

  std::vector<platform::standins::AnalyticsStandIn::Event> Events() {
    std::string error;
    auto events = platform::standins::AnalyticsStandIn::ReadEvents(
        platform::standins::AnalyticsStandIn::EventsFile(), error);
    return events;
  }
  std::vector<std::string> EventNames() {
    std::vector<std::string> names;
    for (const auto& e : Events()) names.push_back(e.name);
    return names;
  }

  // A closed course from anchors (Automatic controls) at height y.
  static game::BezierPath& MakeCourse(const std::vector<Vector3>& anchors, std::string name = "Course") {
    auto& o = engine::GameObject::Create(std::move(name));
    auto& p = o.AddComponent<game::BezierPath>();
    p.controlMode = game::BezierControlMode::Automatic;
    p.points = anchors;
    p.MarkDirty();
    return p;
  }
  // A rectangle 200 x 60 with rounded corners, driven with the long sides along +z then -z.
  static game::BezierPath& MakeRectangleCourse() {
    auto& o = engine::GameObject::Create("Course");
    auto& p = o.AddComponent<game::BezierPath>();
    p.controlMode = game::BezierControlMode::Free;
    // Straight sides as degenerate cubic segments, corners as quarter-circle-like arcs of radius 30.
    const float k = 30 * 0.5523f;
    p.points = {{0, 0, 0},        {0, 0, 33},       {0, 0, 66},       {0, 0, 100},      {0, 0, 100 + k},
                {30 - k, 0, 130}, {30, 0, 130},     {30 + k, 0, 130}, {60, 0, 100 + k}, {60, 0, 100},
                {60, 0, 66},      {60, 0, 33},      {60, 0, 0},       {60, 0, -k},      {30 + k, 0, -30},
                {30, 0, -30},     {30 - k, 0, -30}, {0, 0, -k}};
    p.MarkDirty();
    return p;
  }

  // The player's car from its template, placed at a pose.
  static Vehicle& MakePlayerCar(const Vector3& position, const engine::Quaternion& rotation) {
    std::string error;
    engine::TemplateRef t = engine::AssetDatabase::LoadTemplate("templates/player_car", error);
    EXPECT_TRUE(error.empty()) << error;
    engine::GameObject& car = engine::Instantiate(*t.Get(), position, rotation);
    return *car.GetComponent<Vehicle>();
  }
};

}  // namespace game_test

namespace game_test {

// A car without wheels or colliders: a body of 1000 kg that ignores gravity, its Vehicle and follower.
struct BareCar {
  engine::GameObject* object = nullptr;
  engine::Rigidbody* body = nullptr;
  Vehicle* car = nullptr;
  game::VehicleSplineFollow2* follower = nullptr;
};

BareCar MakeBareCar(const Vector3& position, float yawDegrees, bool player);

// The shipped scene cut down to the active level's course: the game manager, the player's car and, of
// the active level object, its manager, ground, course, camera path and spawn point stay; traps, bots,
// props, cameras, sound, HUD and the other levels go (for tests of driving the course itself). Call it
// right after loading, before the first frame.
void KeepOnlyTheCourse();

}  // namespace game_test
