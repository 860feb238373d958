// Level triggers: the drive trigger's flag order, the start trigger, the out-of-course volume and the
// lap line, with real trigger volumes where the crossing itself matters.
#include "GameTestScene.h"

#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "game/course/Area.h"
#include "game/course/AreaManager.h"
#include "game/course/LevelTriggers.h"

#include <array>

namespace game_test {
namespace {

using game::Area;

// Tests the course's trigger components in two ways. The Triggers fixture calls OnTriggerEnter by
// hand with tagged colliders and reads the result from this camera, which logs an area's entry as
// "enter" and its exit as "exit". The TriggerCrossing fixture instead places a kinematic player
// car inside real box volumes and runs frames, so that physics reports the crossing and the level
// manager counts laps or puts the car back.
class CountingCamera : public RecordingCamera, public game::CameraOffsets {
 public:
  // Hides the member of the same name in RecordingCamera, which stores Vector3 values; through a
  // CountingCamera pointer this one is meant.
  std::vector<std::array<float, 3>> offsets;  // back, up, right of each SetOffset
  void SetOffset(float back, float up, float right) override {
    calls.push_back("enter");
    offsets.push_back({back, up, right});
  }
  void Reset() override { calls.push_back("exit"); }
};

class Triggers : public GameTest {
 protected:
  void SetUp() override {
    camera = &engine::GameObject::Create("Camera").AddComponent<CountingCamera>();
    auto& areaObject = engine::GameObject::Create("Area");
    area = &areaObject.AddComponent<Area>();
    // Without a trap of its own the area shows its entry and exit through the camera alone.
    area->trapType = game::TrapType::None;
    area->changeCameraOffset = true;  // enter and exit show up on the camera
    // Three different values, one of them negative, so that arguments passed in the wrong order
    // would show.
    area->backCamera = 12;
    area->upCamera = 3;
    area->rightCamera = -2;
  }
  // A car's collider with a tag; `withCar` puts a driving Vehicle on its object.
  engine::Collider& Entering(const std::string& tag, Vehicle** car = nullptr) {
    auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = tag, .tag = tag});
    auto& body = o.AddComponent<engine::Rigidbody>();
    body.SetUseGravity(false);
    auto& c = o.AddComponent<engine::BoxCollider>();
    // The pointer is both switch and result: null leaves the object without a Vehicle, otherwise
    // it receives one whose engine is running, so that a stop is visible as Drive turning false.
    if (car) {
      *car = &o.AddComponent<Vehicle>();
      (*car)->StartEngine();
    }
    return c;
  }
  CountingCamera* camera = nullptr;
  Area* area = nullptr;
};

TEST_F(Triggers, DriveTriggerTakesTheFirstMatchingRule) {
  struct Case {
    bool start, stop, end;
    const char* tag;
    const char* expected;  // "enter", "exit", "stop" or ""
  };
  // Start and end answer to the player, stop answers to a bot. With all three flags set, a bot is
  // stopped and the area is neither entered nor left; with start and end set, a player enters and
  // does not leave in the same call.
  const Case cases[] = {
      {true, false, true, "Player", "enter"},  // start and end set: only the start
      {false, false, true, "Player", "exit"}, {true, true, true, "Bot", "stop"},
      {true, false, false, "Bot", ""},  // a bot in a start-only volume does nothing
      {false, true, false, "Player", ""},     {false, false, true, "Bot", ""},
      {true, true, true, "Untagged", ""},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    auto& volume = engine::GameObject::Create("Volume").AddComponent<game::TriggerDriveVehicle>();
    volume.area = area;
    volume.StartEngine = c.start;
    volume.StopEngine = c.stop;
    volume.EndArea = c.end;
    // The area and its camera are shared by all cases, so the calls of the case before have to go.
    camera->calls.clear();
    Vehicle* car = nullptr;
    engine::Collider& other = Entering(c.tag, &car);
    volume.OnTriggerEnter(other);
    const std::string expected = c.expected;
    if (expected == "stop") {
      EXPECT_FALSE(car->Drive);
      EXPECT_TRUE(camera->calls.empty());
    } else {
      // Outside the stop case the car must still be driving, whichever tag it carries.
      EXPECT_TRUE(car->Drive);
      EXPECT_EQ(camera->calls,
                expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    }
  }
}

TEST_F(Triggers, StartTriggerEntersTheAreaForThePlayerOnly) {
  auto& volume = engine::GameObject::Create("Volume").AddComponent<game::TriggerStartAction>();
  volume.area = area;
  // Neither collider has a Vehicle on its object, so the tag alone decides.
  volume.OnTriggerEnter(Entering("Bot"));
  EXPECT_TRUE(camera->calls.empty());
  volume.OnTriggerEnter(Entering("Player"));
  EXPECT_EQ(camera->calls, std::vector<std::string>{"enter"});
  ASSERT_EQ(camera->offsets.size(), 1u);
  EXPECT_EQ(camera->offsets[0], (std::array<float, 3>{12, 3, -2})) << "the area's own offsets";
}

// A player's body moved through real trigger volumes and the course.
class TriggerCrossing : public GameTest {
 protected:
  void SetUp() override {
    course = &MakeRectangleCourse();
    hud = &engine::GameObject::Create("HUD").AddComponent<RecordingHud>();
    car = MakeBareCar({0, 0, 5}, 0, true);
    car.object->SetTag("Player");
    car.object->AddComponent<engine::BoxCollider>().SetSize({2, 1, 4});
    car.follower->path = course;
    level = &engine::GameObject::Create("LevelManager").AddComponent<game::LevelManager>();
    level->playerVehicle = car.car;
    level->playerPath = course;
    auto& managerObject = engine::GameObject::Create(engine::GameObjectDef{.name = "Areas", .active = false});
    // No bots are assigned: the laps and the trap restore have to work without them.
    manager = &managerObject.AddComponent<game::AreaManager>();
    auto& areaObject =
        engine::GameObject::Create(engine::GameObjectDef{.name = "Ahead",
                                                         .parent = &managerObject.transform(),
                                                         .localPosition = course->GetPointAtDistance(60)});
    ahead = &areaObject.AddComponent<Area>();
    ahead->trapType = game::TrapType::Destroyable;
    // Listed before the manager object is activated, because the manager reads its areas when it
    // wakes.
    manager->areas.emplace_back(ahead);
    managerObject.SetActive(true);
    rt().Frames(1);  // level set-up
  }
  engine::GameObject& Volume(const std::string& name, const Vector3& at) {
    auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = name, .localPosition = at});
    auto& box = o.AddComponent<engine::BoxCollider>();
    // Wide across the road and thin along it: a volume centred at z 20 spans 19 to 21, and the one
    // at x 20 covers 10 to 30.
    box.SetSize({20, 4, 2});
    box.SetIsTrigger(true);
    return o;
  }
  // Moves the (kinematic) car to a point and lets a few physics steps see it there.
  void DriveTo(const Vector3& p) {
    car.car->PlaceAt(p, engine::kQuaternionIdentity);
    rt().Frames(3);
  }
  game::BezierPath* course = nullptr;
  RecordingHud* hud = nullptr;
  BareCar car;
  game::LevelManager* level = nullptr;
  game::AreaManager* manager = nullptr;
  Area* ahead = nullptr;
};

TEST_F(TriggerCrossing, CrossingTheLapLineTwiceCountsTwoLapsAndRestoresTheNextTrapEachTime) {
  Volume("Meta", {0, 0, 20}).AddComponent<game::Meta>();
  car.car->StopEngine();  // kinematic: moved by its pose only
  for (int lap = 0; lap < 2; ++lap) {
    // Marks the trap as used by hand, so finding the flag cleared after the crossing proves that
    // it was restored.
    ahead->animUsed = true;
    DriveTo({0, 0, 10});
    DriveTo({0, 0, 20});
    // The car's box is 4 long, so at 22 it reaches from 20 to 24 and still touches the line.
    // Staying inside must not count again.
    DriveTo({0, 0, 22});
    // The count starts at 1, so the first pass gives 2 and the second 3.
    EXPECT_EQ(level->loopCount, 2 + lap);
    EXPECT_FALSE(ahead->animUsed) << "the next trap ahead was restored";
    // Clear of the volume, so that the next pass is a new entry.
    DriveTo({0, 0, 40});  // out again
  }
  EXPECT_EQ(level->loopCount, 3);
}

TEST_F(TriggerCrossing, TheOutOfCourseVolumeReportsEachEntryAndPutsTheCarBackWithoutEndingTheLevel) {
  Volume("Off course", {20, 0, 50}).AddComponent<game::TriggerGameOver>();
  car.car->StopEngine();
  int teleports = 0;
  level->PlayerTeleported.Add([&] { ++teleports; });
  for (int i = 0; i < 2; ++i) {
    DriveTo({20, 0, 50});
    // At x 0 the car is also out of the volume, which begins at x 10, so the next round can enter
    // it again.
    EXPECT_NEAR(car.object->transform().position().x, 0, 0.5) << "back on the course";
    DriveTo({20, 0, 80});  // inside the volume's reach no more
  }
  EXPECT_EQ(teleports, 2);
  // One event for each entry and no level_end, which a lost level would have logged.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"RED_TRIGGER", "RED_TRIGGER"}));
  EXPECT_TRUE(hud->panels.empty());
}

}  // namespace
}  // namespace game_test
