// Areas and the area manager: bot placement from area to area, the fallback to the next lap, inactive
// areas, lap gating, switching off areas a destroyed bot served, the win on the last bot, and the traps.
#include "GameTestScene.h"

#include "engine/core/Animation.h"
#include "engine/physics/Rigidbody.h"
#include "game/course/Area.h"
#include "game/course/AreaManager.h"
#include "game/course/LevelTriggers.h"

#include <stdexcept>

namespace game_test {
namespace {

using game::Area;
using game::AreaManager;
using game::BotType;
using game::TrapType;

// Checks how areas and their manager place, wake and retire two bots around a closed course, and
// what entering, leaving and restoring an area does. SetUp leaves the manager on an inactive
// object; AddArea hangs areas below it, and Build wakes them once the lists are filled. From there
// a test sets the player's distance with PlayerAt and calls the manager or an area directly, so no
// trigger volume takes part. Outcomes are read from the cars' flags, the areas' bot slots, the
// recording HUD and camera, and the console.
class Areas : public GameTest {
 protected:
  void SetUp() override {
    course = &MakeRectangleCourse();  // 200 + 120 + two half circles: about 508 units round
    hud = &engine::GameObject::Create("HUD").AddComponent<RecordingHud>();
    camera = &engine::GameObject::Create("Camera").AddComponent<RecordingCamera>();
    player = MakeBareCar(course->GetPointAtDistance(1), 0, true);
    player.follower->path = course;
    red = MakeBareCar({-50, 0, 0}, 0, false);
    green = MakeBareCar({-60, 0, 0}, 0, false);
    level = &engine::GameObject::Create("LevelManager").AddComponent<game::LevelManager>();
    level->playerVehicle = player.car;
    level->playerPath = course;
    // Inactive until Build, because the manager sorts its areas and names its bots when it wakes:
    // both bots and the areas have to be assigned by then.
    managerObject = &engine::GameObject::Create(engine::GameObjectDef{.name = "Areas", .active = false});
    manager = &managerObject->AddComponent<AreaManager>();
    manager->redBot = red.car;
    manager->greenBot = green.car;
  }

  // An area whose start marker sits on the course at `distance`; spawn points a little further on.
  Area& AddArea(const std::string& name, float distance, bool redSpawn, bool greenSpawn,
                TrapType type = TrapType::Vehicle) {
    // The area is inactive itself, not just through its parent, so waking the manager object in
    // Build does not wake it as well.
    auto& o = engine::GameObject::Create(
        engine::GameObjectDef{.name = name, .active = false, .parent = &managerObject->transform()});
    Area& a = o.AddComponent<Area>();
    a.trapType = type;
    // Course points are world positions but are set here as local ones, which works as long as the
    // manager and area objects have no offset of their own.
    auto child = [&](const char* childName, float d) {
      auto& c = engine::GameObject::Create(engine::GameObjectDef{
          .name = childName, .parent = &o.transform(), .localPosition = course->GetPointAtDistance(d)});
      return &c.transform();
    };
    // The children carry the names Area defines, so that FindReferences can find them again after
    // a test clears these pointers.
    a.startPoint = child(Area::kStartPointName, distance);
    // A spawn point that is not asked for stays null, and that keeps the area out of that bot's
    // list. An area at 50 with both gets red at 60 and green at 62.
    if (redSpawn) a.spawnPointBot1 = child(Area::kRedSpawnName, distance + 10);
    if (greenSpawn) a.spawnPointBot2 = child(Area::kGreenSpawnName, distance + 12);
    manager->areas.emplace_back(&a);
    return a;
  }

  // Wakes the manager first, while the areas are still inactive, then the areas in the order they
  // were added. No frame runs, so the bot slots are still empty afterwards.
  void Build() {
    managerObject->SetActive(true);
    for (auto& a : manager->areas) a->gameObject().SetActive(true);
  }
  // Build, then the first frame: the level's set-up resets every trap.
  void BuildAndStart() {
    Build();
    rt().Frames(1);
    // Drops what start-up recorded, so that a test can compare the whole call list with its own
    // steps.
    camera->calls.clear();
  }

  // The player's probe point at a distance along the course (what every "ahead" test compares with).
  void PlayerAt(float distance) {
    // Moves the follower's probe alone; the car's transform stays where it was. The result of the
    // next call is dropped: it is made for its effect on the follower.
    player.follower->pos = course->GetPointAtDistance(distance);
    player.follower->GetDistOnPath(true);
  }

  game::BezierPath* course = nullptr;
  RecordingHud* hud = nullptr;
  RecordingCamera* camera = nullptr;
  BareCar player, red, green;
  game::LevelManager* level = nullptr;
  engine::GameObject* managerObject = nullptr;
  AreaManager* manager = nullptr;
};

TEST_F(Areas, ManagerSortsAreasIntoListsAndNamesTheBots) {
  // A serves both bots, B is a rock trap without spawn points and C serves green alone. A
  // therefore lands in three lists and C in two, while B goes to trapsEnviro.
  Area& a = AddArea("A", 50, true, true);
  Area& b = AddArea("B", 100, false, false, TrapType::Rocks);
  Area& c = AddArea("C", 150, false, true);
  Build();
  EXPECT_EQ(red.car->botType, BotType::Bot1);
  EXPECT_EQ(red.car->vehicleID, 1);
  EXPECT_EQ(green.car->botType, BotType::Bot2);
  EXPECT_EQ(green.car->vehicleID, 2);
  ASSERT_EQ(manager->botVehicles.size(), 2u);
  EXPECT_EQ(manager->trapsBotAll, (std::vector<engine::WeakRef<Area>>{&a, &c}));
  EXPECT_EQ(manager->trapsEnviro, (std::vector<engine::WeakRef<Area>>{&b}));
  EXPECT_EQ(manager->trapsBot1, (std::vector<engine::WeakRef<Area>>{&a}));
  EXPECT_EQ(manager->trapsBot2, (std::vector<engine::WeakRef<Area>>{&a, &c}));
  EXPECT_EQ(game::TrapDirector::Instance(), manager);
  EXPECT_NEAR(a.GetDistOnPath(), 50, 1.0);
}

TEST_F(Areas, EqualDistancesKeepTheAuthoredOrderInEverySortedList) {
  // Added out of order on purpose: Late at 200 comes before the tie at 80, so the authored order,
  // the sorted order and a sort that swaps ties would give three different lists.
  Area& late = AddArea("Late", 200, true, true);
  Area& first = AddArea("First", 80, true, true);
  Area& second = AddArea("Second", 80, true, true);
  Build();
  PlayerAt(10);
  EXPECT_EQ(manager->GetNextAreaForBot(BotType::Bot1), &first);
  EXPECT_EQ(manager->GetNextBotTrap(), &first);
  // The stored list of bot areas is replaced by its sorted copy; the per-bot list is not.
  EXPECT_EQ(manager->trapsBotAll, (std::vector<engine::WeakRef<Area>>{&first, &second, &late}));
  EXPECT_EQ(manager->trapsBot1, (std::vector<engine::WeakRef<Area>>{&late, &first, &second}));
  // GetNextTrap walks the authored order, not the distances.
  EXPECT_EQ(manager->GetNextTrap(), &late);
}

TEST_F(Areas, PastTheLastAreaBotsGoToTheFirstAreaOfTheNextLapButNeverToDistanceZero) {
  Area& atZero = AddArea("AtZero", 0, true, false);
  Area& a = AddArea("A", 60, true, false);
  Area& b = AddArea("B", 120, true, false);
  Build();
  atZero.distAtPath = 0;  // exactly on the start line: recomputed, still 0
  PlayerAt(300);
  // Nothing lies ahead of 300, so the search wraps to the next lap. AtZero is passed over because
  // its distance is 0, which leaves A at 60; GetNextBotTrap has no such exception.
  EXPECT_EQ(manager->GetNextAreaForBot(BotType::Bot1), &a);
  EXPECT_EQ(manager->GetNextBotTrap(), &atZero);  // the first of the sorted list
  // Inactive areas are skipped ahead of the player but not in the fallback.
  PlayerAt(30);
  a.gameObject().SetActive(false);
  EXPECT_EQ(manager->GetNextAreaForBot(BotType::Bot1), &b);
  b.gameObject().SetActive(false);
  PlayerAt(300);
  // A and B are both inactive by now and the wrapped search still returns A, so a caller can be
  // handed an inactive area.
  EXPECT_EQ(manager->GetNextAreaForBot(BotType::Bot1), &a);
  EXPECT_EQ(manager->GetNextAreaForBot(BotType::Bot3), nullptr);
}

TEST_F(Areas, ResetAllTrapsHealsBothBotsAndPlacesThemAtTheFirstBotAreaAhead) {
  // With the player at 40, the area at 20 is behind and the one at 90 is next, which puts red at
  // 100 and green at 102. Both areas serve both bots, so destroying red below switches neither
  // off.
  AddArea("Behind", 20, true, true);
  Area& ahead = AddArea("Ahead", 90, true, true);
  Build();
  // Red is destroyed and its engine then asked to start, so the reset has to clear the destroyed
  // flag and leave Drive false.
  red.car->DestroyCar(game::EndReason::None);
  red.car->StartEngine();
  PlayerAt(40);
  manager->ResetAllTraps();
  EXPECT_FALSE(red.car->isDestroyed);
  EXPECT_EQ(ahead.bot1.Get(), red.car);
  EXPECT_EQ(ahead.bot2.Get(), green.car);
  EXPECT_FALSE(red.car->Drive);
  EXPECT_LT(engine::Distance(red.object->transform().position(), ahead.spawnPointBot1->position()), 1e-3f);
  EXPECT_LT(engine::Distance(green.object->transform().position(), ahead.spawnPointBot2->position()), 1e-3f);
}

TEST_F(Areas, ATrapReactsOnlyFromItsLapOn) {
  Area& everyLap = AddArea("EveryLap", 50, true, false);
  Area& secondLap = AddArea("SecondLap", 100, false, true);
  // Compared with the level's loopCount, which starts at 1: a value of 1 reacts at once, a value
  // of 2 has to wait for the second lap.
  secondLap.activeOnLoop = 2;
  everyLap.activeOnLoop = 1;
  Build();
  everyLap.SpawnVehicle(BotType::Bot1);
  secondLap.SpawnVehicle(BotType::Bot2);
  ASSERT_EQ(level->loopCount, 1);
  everyLap.OnTrapEnter();
  secondLap.OnTrapEnter();
  EXPECT_TRUE(red.car->Drive);
  EXPECT_FALSE(green.car->Drive);
  level->loopCount = 2;
  // The refused entry on lap one did not use the area up; the same call now starts green.
  secondLap.OnTrapEnter();
  EXPECT_TRUE(green.car->Drive);
}

TEST_F(Areas, LeavingABotAreaMovesSurvivorsOnAndSwitchesOffAnAreaWithNoBotsLeft) {
  Area& first = AddArea("First", 50, true, true);
  Area& next = AddArea("Next", 150, true, true);
  Build();
  // Fills both slots of the first area directly, without the manager's search, so the test knows
  // where the bots start.
  first.SpawnVehicles();
  first.OnTrapEnter();
  green.car->DestroyCar(game::EndReason::None);
  PlayerAt(100);
  // The player is at 100, so the next bot area ahead is the one at 150. Red is stopped and placed
  // there; green is destroyed and leaves its slot empty in both areas.
  first.OnTrapExit();
  EXPECT_FALSE(red.car->Drive);
  EXPECT_EQ(next.bot1.Get(), red.car);
  EXPECT_EQ(next.bot2.Get(), nullptr);
  EXPECT_EQ(first.bot1.Get(), red.car);  // a survivor stays referenced by the area it left
  EXPECT_EQ(first.bot2.Get(), nullptr);
  EXPECT_TRUE(first.gameObject().activeSelf());

  red.car->DestroyCar(game::EndReason::None);
  PlayerAt(200);
  // Red was the last bot in this area and is destroyed, so nobody is left to move on. That is the
  // case in which an area switches itself off.
  next.OnTrapExit();
  EXPECT_FALSE(next.gameObject().activeSelf());
  EXPECT_TRUE(rt().console.Contains("AR: DisableIfEmpty: Next"));
}

TEST_F(Areas, ADestroyedBotSwitchesOffAreasOnlyItCouldServeAndTheLastOneWins) {
  // One area for each way of serving the bots: the one for both must outlast the loss of red,
  // while a single-bot area goes with its bot.
  Area& redOnly = AddArea("RedOnly", 50, true, false);
  Area& both = AddArea("Both", 100, true, true);
  Area& greenOnly = AddArea("GreenOnly", 150, false, true);
  Build();
  red.car->DestroyCar(game::EndReason::None);  // the car tells the manager
  EXPECT_FALSE(redOnly.gameObject().activeSelf());
  EXPECT_TRUE(both.gameObject().activeSelf());
  EXPECT_TRUE(greenOnly.gameObject().activeSelf());
  EXPECT_TRUE(rt().console.Contains("AR: Disable Single Area"));
  EXPECT_TRUE(hud->panels.empty()) << "one bot of two destroyed: the level goes on";

  // No bot is left after this, so the win panel is requested with a delay of 2 and the win event
  // is logged before the level's end.
  green.car->DestroyCar(game::EndReason::None);
  EXPECT_FALSE(greenOnly.gameObject().activeSelf());
  ASSERT_EQ(hud->panels.size(), 1u);
  EXPECT_EQ(hud->panels[0].type, game::PanelsType::Win);
  EXPECT_EQ(hud->panels[0].delay, 2);
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"WIN", "level_end"}));
}

TEST_F(Areas, ALevelAlreadyLostIsNotWonByTheLastBotGoingAfterwards) {
  AddArea("Both", 100, true, true);
  Build();
  red.car->DestroyCar(game::EndReason::None);
  // The order matters: one bot is gone, then the player loses, then the last bot goes. The loss
  // has already ended the level, so the last call may add neither a panel nor an event.
  player.car->DestroyCar(game::EndReason::DestroyedByCar);
  green.car->DestroyCar(game::EndReason::None);
  ASSERT_EQ(hud->panels.size(), 1u);
  EXPECT_EQ(hud->panels[0].type, game::PanelsType::Crash);
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"KILLED_BY_CAR", "level_end"}));
}

TEST_F(Areas, RocksFallOnEntryAndGoBackKinematicOnRestore) {
  Area& rocks = AddArea("Rocks", 50, false, false, TrapType::Rocks);
  std::vector<engine::Rigidbody*> bodies;
  for (int i = 0; i < 2; ++i) {
    // The rocks start at x 200 and 205, so each has its own pose to return to; the final check
    // expects the second one back at 205.
    auto& o = engine::GameObject::Create(
        engine::GameObjectDef{.name = "Rock", .localPosition = {200.0f + 5 * i, 10, 0}});
    auto& body = o.AddComponent<engine::Rigidbody>();
    // Kinematic and without gravity is the resting state: entry flips both flags and Restore has
    // to set both back.
    body.SetIsKinematic(true);
    body.SetUseGravity(false);
    rocks._rigidbodies.emplace_back(&body);
    bodies.push_back(&body);
  }
  rocks.changeCameraOffset = true;
  BuildAndStart();
  rocks.OnTrapEnter();
  EXPECT_TRUE(bodies[0]->useGravity());
  EXPECT_FALSE(bodies[1]->isKinematic());
  // Gives physics time to act: the rock starts at height 10 and has to drop by more than one unit.
  rt().Frames(30);
  EXPECT_LT(bodies[1]->transform().position().y, 9);
  rocks.OnTrapExit();
  EXPECT_EQ(camera->calls, (std::vector<std::string>{"SetOffset", "Reset"}));
  // The test sets no camera offsets, so these are the ones an area has by default.
  EXPECT_EQ(camera->offsets, (std::vector<engine::Vector3>{engine::Vector3{20, 5, 0}}));
  rocks.Restore(true);  // not a bot area: a plain restore
  EXPECT_TRUE(bodies[1]->isKinematic());
  EXPECT_FALSE(bodies[1]->useGravity());
  EXPECT_LT(engine::Distance(bodies[1]->transform().position(), {205, 10, 0}), 1e-4f);
}

TEST_F(Areas, AnAnimatedTrapPlaysOncePerRestore) {
  Area& prop = AddArea("Prop", 50, false, false, TrapType::Destroyable);
  auto& gate =
      engine::GameObject::Create(engine::GameObjectDef{.name = "Gate", .localPosition = {300, 0, 0}});
  auto& anim = gate.AddComponent<engine::Animation>();
  // The first key matches the gate's own position, so a rewind and the authored pose agree at
  // height 0; the second key lifts it to 4 after half a second.
  anim.keys = {{0, {300, 0, 0}, engine::kQuaternionIdentity}, {0.5f, {300, 4, 0}, engine::Euler(0, 90, 0)}};
  prop.animation = &anim;
  BuildAndStart();
  prop.OnTrapEnter();
  EXPECT_TRUE(anim.isPlaying());
  // Long enough to run past the last key at 0.5, after which the gate holds the end pose.
  rt().Frames(40);
  EXPECT_FALSE(anim.isPlaying());
  EXPECT_NEAR(gate.transform().position().y, 4, 1e-4);
  prop.OnTrapEnter();
  EXPECT_FALSE(anim.isPlaying()) << "played once until restored";
  // Clears animUsed as well as the pose. Without the flag being cleared, the next entry would be
  // ignored like the second one above.
  prop.Restore(false);
  EXPECT_NEAR(gate.transform().position().y, 0, 1e-4);
  EXPECT_FALSE(prop.animUsed);
  prop.OnTrapEnter();
  EXPECT_TRUE(anim.isPlaying());
}

TEST_F(Areas, FindReferencesWiresAnAreaFromItsChildren) {
  Area& a = AddArea("Authored", 50, true, true);
  // Clears what AddArea wired, so the checks below can only pass through FindReferences. Build is
  // not called, so the search has to reach children that are inactive in the hierarchy.
  a.spawnPointBot1.Reset();
  a.spawnPointBot2.Reset();
  a.startPoint.Reset();
  auto& pathObject =
      engine::GameObject::Create(engine::GameObjectDef{.name = "Path", .parent = &a.transform()});
  auto& path = pathObject.AddComponent<game::BezierPath>();
  auto& nested =
      engine::GameObject::Create(engine::GameObjectDef{.name = "Volumes", .parent = &a.transform()});
  // The triggers sit on a child object and are wired the other way round: the area writes itself
  // into their area field.
  auto& start = nested.AddComponent<game::TriggerDriveVehicle>();
  auto& action = nested.AddComponent<game::TriggerStartAction>();
  a.FindReferences();
  EXPECT_EQ(a.spawnPointBot1->gameObject().name(), Area::kRedSpawnName);
  EXPECT_EQ(a.spawnPointBot2->gameObject().name(), Area::kGreenSpawnName);
  EXPECT_EQ(a.startPoint->gameObject().name(), Area::kStartPointName);
  EXPECT_EQ(a.pathBot1.Get(), &path);
  EXPECT_EQ(start.area.Get(), &a);
  EXPECT_EQ(action.area.Get(), &a);
}

TEST_F(Areas, Bot3AndValuesOutsideTheEnumerationAreRefused) {
  Area& a = AddArea("A", 50, true, true);
  Build();
  // Bot3 is a real enumerator that areas have no spawn point or path for, so asking is a logic
  // error. A number outside the enumeration gives std::out_of_range instead.
  EXPECT_THROW(a.GetSpawnPoint(BotType::Bot3), std::logic_error);
  EXPECT_THROW(a.GetPathForBot(BotType::Bot3), std::logic_error);
  EXPECT_THROW(a.GetSpawnPoint(static_cast<BotType>(7)), std::out_of_range);
  EXPECT_THROW(a.AssignBotByType(static_cast<BotType>(-1), nullptr), std::out_of_range);
  EXPECT_THROW(manager->GetBotTrapsList(static_cast<BotType>(5)), std::out_of_range);
  EXPECT_EQ(manager->GetBotTrapsList(BotType::Bot3), nullptr);
  // Assigning Bot3 is ignored without a throw, and red must not end up in the first bot's slot.
  a.AssignBotByType(BotType::Bot3, red.car);
  EXPECT_EQ(a.bot1.Get(), nullptr);
  EXPECT_FALSE(a.HasOnlyOneSpawnFor(BotType::Bot3));
}

}  // namespace
}  // namespace game_test
