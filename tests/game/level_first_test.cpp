// The first level's course (its traps and bots taken out): with no input the player's car laps on its own
// wheel, suspension and tyre forces without being teleported; with full sideways input it keeps within its
// corridor.
#include "GameTestScene.h"

#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputSystem.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace game_test {
namespace {

class FirstLevel : public GameTest {
 protected:
  struct Run {
    float driven = 0;               // metres along the course, unwrapped
    float worstOffset = 0;          // largest distance from the course line once rolling
    float worstCorridorExcess = 0;  // largest distance beyond the widest corridor of the last 2 seconds
    float topSpeed = 0;
    int teleports = 0;
  };

  void Load() {
    const auto result = engine::SceneManager::LoadSceneNow("first");
    ASSERT_TRUE(result.ok) << result.Describe();
    KeepOnlyTheCourse();
    level_ = game::LevelManager::Instance();
    ASSERT_NE(level_, nullptr);
    level_->PlayerTeleported.Add([this] { ++run_.teleports; });
  }

  // Runs whole frames for `seconds`, following the player's progress frame by frame.
  void Drive(double seconds) {
    Vehicle* car = level_->playerVehicle.Get();
    game::BezierPath* path = level_->playerPath.Get();
    const float length = path->length();
    float last = path->GetClosestDistanceAlongPath(car->transform().position());
    const int frames = static_cast<int>(seconds * engine::Time::targetFrameRate());
    // Where the corridor narrows the car needs a moment to move in: it is held to the widest corridor of
    // the last two seconds.
    std::vector<float> corridors(static_cast<std::size_t>(2 * engine::Time::targetFrameRate()), 0.0f);
    for (int f = 0; f < frames; ++f) {
      rt().Frames(1);
      const Vector3 p = car->transform().position();
      const float d = path->GetClosestDistanceAlongPath(p);
      float delta = d - last;
      if (delta < -0.5f * length) delta += length;
      if (delta > 0.5f * length) delta -= length;
      run_.driven += delta;
      last = d;
      run_.topSpeed = std::max(run_.topSpeed, car->speed);
      if (car->Drive && car->speed > 5) {
        const float offset = engine::Distance(path->GetClosestPointOnPath(p), p);
        run_.worstOffset = std::max(run_.worstOffset, offset);
        corridors[static_cast<std::size_t>(f) % corridors.size()] = car->spline->GetMaxPathOffset();
        const float corridor = *std::max_element(corridors.begin(), corridors.end());
        run_.worstCorridorExcess = std::max(run_.worstCorridorExcess, offset - corridor);
      }
    }
  }

  game::LevelManager* level_ = nullptr;
  Run run_;
};

TEST_F(FirstLevel, WithNoInputTheCarLapsWithoutATeleport) {
  Load();
  const float length = level_->playerPath->length();
  Drive(45);
  EXPECT_GT(run_.driven, length) << "top speed " << run_.topSpeed;
  EXPECT_EQ(run_.teleports, 0);
  EXPECT_LT(run_.worstOffset, 3) << "the car strays from the course line";
  EXPECT_GT(engine::Dot(level_->playerVehicle->transform().up(), engine::kVectorUp), 0.95f)
      << "on its wheels";
  EXPECT_EQ(EventNames(), std::vector<std::string>{"level_start"});
  EXPECT_FALSE(rt().console.HasErrors()) << rt().console.Errors().front();
}

TEST_F(FirstLevel, WithFullSidewaysInputTheCarStaysWithinItsCorridor) {
  for (float side : {1.0f, -1.0f}) {
    SCOPED_TRACE(side);
    world_.reset();
    world_ = std::make_unique<GameWorld>();
    run_ = {};
    Load();
    engine::Input::SetVirtualJoystick(side, 0);
    Drive(45);
    EXPECT_GT(run_.driven, level_->playerPath->length());
    EXPECT_EQ(run_.teleports, 0);
    EXPECT_LT(run_.worstCorridorExcess, 1.0f) << "give or take a metre on the tightest bend";
    EXPECT_LT(run_.worstOffset, 11) << "the car left the road";
  }
}

TEST_F(FirstLevel, AnInputScriptSteersThePlayerAcrossTheCorridorAndPushesTheThrottle) {
  Load();
  std::vector<std::string> errors;
  auto script = engine::InputScript::Parse(
      "0 joystick 1 0.8\n"  // right, throttle pushed: the top speed rises by 20
      "9 joystick -1 0\n"   // left
      "18 joystick 0 0\n",  // released: the car holds its offset on its side
      "weave", errors);
  ASSERT_TRUE(script) << errors.front();
  rt()->GetSystem<engine::InputSystem>()->Play(*script);
  Vehicle* car = level_->playerVehicle.Get();
  game::BezierPath* path = level_->playerPath.Get();
  auto side = [&] {  // signed distance from the course, positive to the right of travel
    const Vector3 p = car->transform().position();
    const float d = path->GetClosestDistanceAlongPath(p);
    const Vector3 right = engine::Cross(engine::kVectorUp, path->GetDirectionAtDistance(d));
    return engine::Dot(p - path->GetClosestPointOnPath(p), right);
  };
  Drive(5);
  EXPECT_EQ(car->currMaxForwardSpeed, car->maxForwardSpeed + 20);
  EXPECT_GT(side(), 4);
  Drive(8);
  EXPECT_LT(side(), -4);
  EXPECT_EQ(car->currMaxForwardSpeed, car->maxForwardSpeed);
  Drive(7);
  EXPECT_LT(side(), -3);
  EXPECT_EQ(run_.teleports, 0);
}

}  // namespace
}  // namespace game_test
