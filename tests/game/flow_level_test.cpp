// Level flow: the timed start, the start panel, each end reason's events and panel, restart, teleports.
#include "GameTestScene.h"

#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "game/flow/GlobalString.h"
#include "game/flow/LayersExt.h"

#include <stdexcept>

namespace game_test {
namespace {

using game::EndReason;
using game::PanelsType;

// Builds a small level around recorders for the HUD, the traps and the camera, and checks how the
// level manager starts, ends, restarts and teleports. Build stores the counters first and creates
// the objects afterwards, and no frame runs until it returns, so a test can still change settings
// before the start sequence begins. The test then advances the runtime, calls a method of the
// level and reads the recorders, the analytics events and the stored counters. Recorded events and
// panels pile up within one world, so a test with several ends compares only what was added since
// the last one. Loops that need a fresh start replace world_ and call Build again.
class LevelFlow : public GameTest {
 protected:
  // Plain pointers into the current world, owning nothing. A Level must not be used after world_
  // is replaced, and hud stays null when Build is told to leave the HUD out.
  struct Level {
    game::GameManager* gm = nullptr;
    game::LevelManager* level = nullptr;
    RecordingHud* hud = nullptr;
    RecordingTraps* traps = nullptr;
    RecordingCamera* camera = nullptr;
    game::BezierPath* course = nullptr;
    game::BezierPath* cameraPath = nullptr;
    engine::Transform* spawn = nullptr;
    Vehicle* car = nullptr;
  };

  // Counters as a previous run left them, then the level's objects in scene order.
  Level Build(bool showPanelOnStart = false, bool withHud = true, int storedStarts = 4, int storedEnds = 2) {
    // The counters have to be stored before the GameManager is created and started, because it
    // counts on from them: with 4 stored, the first start becomes attempt 5.
    engine::Settings::SetInt(game::GlobalString::countStartLvl0, storedStarts);
    engine::Settings::SetInt(game::GlobalString::countEndLvl0, storedEnds);
    Level l;
    auto& ground = engine::GameObject::Create(
        engine::GameObjectDef{.name = "Ground", .layer = 8, .localPosition = {30, -1.25f, 50}});
    // Wide enough to lie under the whole camera path, which spans x from -10 to 70 and z from -40
    // to 140.
    ground.AddComponent<engine::BoxCollider>().SetSize({200, 1, 300});
    l.course = &MakeRectangleCourse();
    // The course is lifted to the height of the spawn point, which is why the poses expected on
    // the first straight all have y = 0.75.
    l.course->transform().SetPosition({0, 0.75f, 0});
    l.cameraPath = &MakeCourse({{-10, 6, -10}, {-10, 6, 140}, {70, 6, 140}, {70, 6, -40}}, "CameraPath");
    // Five units along the first straight, the distance that the level is later expected to report
    // as distInit.
    auto& spawn =
        engine::GameObject::Create(engine::GameObjectDef{.name = "Spawn", .localPosition = {0, 0.75f, 5}});
    l.spawn = &spawn.transform();
    if (withHud) l.hud = &engine::GameObject::Create("HUD").AddComponent<RecordingHud>();
    l.traps = &engine::GameObject::Create("Areas").AddComponent<RecordingTraps>();
    l.camera = &engine::GameObject::Create("Camera").AddComponent<RecordingCamera>();
    l.gm = &engine::GameObject::Create("GameManager").AddComponent<game::GameManager>();
    l.gm->showPanelOnStart = showPanelOnStart;
    // The car is created away from the spawn point and turned by 45 degrees, so finding it on the
    // spawn point after the first frame shows that the level moved it there.
    l.car = &MakePlayerCar({20, 3, 20}, engine::Euler(0, 45, 0));
    l.level = &engine::GameObject::Create("LevelManager").AddComponent<game::LevelManager>();
    l.level->playerSpawn = l.spawn;
    l.level->playerVehicle = l.car;
    l.level->playerPath = l.course;
    l.level->cameraPath = l.cameraPath;
    return l;
  }

  // Returns the events from index first onwards. An index at or past the end gives an empty list,
  // so the iterator is never moved beyond the end.
  std::vector<platform::standins::AnalyticsStandIn::Event> EventsSince(std::size_t first) {
    auto all = Events();
    if (first >= all.size()) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
  // Returns the value as JSON text, so a string keeps its quotes while a number has none: attempt
  // 5 sent as a string reads "5" with the quotes, level 0 sent as an int reads 0. If the key is
  // absent the result is <missing> and type is left as it was, so a caller reusing the variable
  // still sees the earlier type.
  static std::string Param(const platform::standins::AnalyticsStandIn::Event& e, const std::string& key,
                           std::string* type = nullptr) {
    for (const auto& p : e.parameters)
      if (p["key"] == key) {
        if (type) *type = p["type"].get<std::string>();
        return p["value"].dump();
      }
    return "<missing>";
  }
};

// Each time scale gets its own world, because the start sequence under test runs once from the
// scene's first frame.
TEST_F(LevelFlow, CarStartsDrivingAfterHalfASecondOfRealTimeWhateverTheTimeScale) {
  for (float scale : {1.0f, 0.25f}) {
    SCOPED_TRACE(testing::Message() << "time scale " << scale);
    world_.reset();
    world_ = std::make_unique<GameWorld>();
    test_support::TestRuntime& run = world_->rt;
    Level l = Build();
    engine::Time::SetTimeScale(scale);
    run.Frames(1);  // scene start
    EXPECT_FALSE(l.car->Drive);
    EXPECT_NEAR(l.car->transform().position().z, 5, 1e-4);  // on the spawn point
    run.RunSeconds(0.4);
    EXPECT_FALSE(l.car->Drive);
    EXPECT_TRUE(EventNames().empty());
    // This brings the total to about 0.55 s, just past the half second. At a time scale of 0.25
    // only about 0.14 s of scaled time has gone by, so a wait counted in scaled time would still
    // be running here.
    run.RunSeconds(0.15);
    EXPECT_TRUE(l.car->Drive);
    EXPECT_FALSE(l.car->GetBody()->isKinematic());
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "level_start");
    std::string type;
    EXPECT_EQ(Param(events[0], "level_id", &type), "0");
    EXPECT_EQ(type, "int");
    EXPECT_EQ(Param(events[0], "attempt", &type), "\"5\"");  // stored 4, plus this start
    EXPECT_EQ(type, "String");
    // The raised count exists only in the GameManager at this point; it reaches the settings
    // together with the end counter when the level ends.
    EXPECT_EQ(l.gm->countStartLvl0, 5);
    EXPECT_EQ(engine::Settings::GetInt("countStartLvl0"), 4) << "a start alone is not stored";
  }
}

// A start panel holds the car back until something else starts it. Asking for the panel without a
// HUD must not hold it, so that case starts like one where no panel was asked for.
TEST_F(LevelFlow, StartPanelOnlyWhenAskedForAndAHudExists) {
  struct Case {
    bool showPanel;
    bool hud;
    bool startPanel;
    bool started;
  };
  for (const Case c :
       {Case{true, true, true, false}, Case{true, false, false, true}, Case{false, true, false, true}}) {
    SCOPED_TRACE(testing::Message() << "showPanelOnStart " << c.showPanel << " hud " << c.hud);
    world_.reset();
    world_ = std::make_unique<GameWorld>();
    test_support::TestRuntime& run = world_->rt;
    Level l = Build(c.showPanel, c.hud);
    // One second is well past the half-second wait, so a car that still stands is being held by
    // the panel and is not merely early.
    run.RunSeconds(1);
    EXPECT_EQ(l.car->Drive, c.started);
    if (l.hud) {
      ASSERT_EQ(l.hud->panels.size(), c.startPanel ? 1u : 0u);
      if (c.startPanel) {
        EXPECT_EQ(l.hud->panels[0].type, PanelsType::Start);
      }
    }
  }
}

// All reasons run one after another in the same level, so the end counter climbs from 2 to 7 over
// the five cases while the start counter stays at 5.
TEST_F(LevelFlow, EachEndReasonSendsItsEventsStoresTheCounterAndPicksItsPanel) {
  // The panel is an int so that -1 can mean no panel. In rows without a panel the delay is not
  // compared.
  struct Case {
    EndReason reason;
    const char* reasonEvent;  // null: none
    const char* result;
    int panel;    // -1: none
    float delay;  // -1: at once
  };
  const Case cases[] = {
      {EndReason::DestroyedByObstacle, "KILLED_BY_OBSTACLE", "DestroyedByObstacle", int(PanelsType::Crash),
       2},
      {EndReason::DestroyedByCar, "KILLED_BY_CAR", "DestroyedByCar", int(PanelsType::Crash), 2},
      {EndReason::FinishLap, game::GlobalString::FINISH_LAP, "FinishLap", int(PanelsType::Fail), -1},
      {EndReason::Win, game::GlobalString::WIN, "Win", -1, 0},
      {EndReason::None, nullptr, "None", -1, 0},
  };
  Level l = Build();
  rt().RunSeconds(1);
  int ends = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reason " << c.result);
    const std::size_t eventsBefore = Events().size();
    const std::size_t panelsBefore = l.hud->panels.size();
    // Cleared for each case, so the message looked for at the end of the loop can only come from
    // this reason.
    rt().console.Clear();
    ASSERT_TRUE(l.car->Drive);
    l.level->FinishLevel_Fail(c.reason);
    ++ends;
    EXPECT_FALSE(l.car->Drive);
    EXPECT_TRUE(l.car->GetBody()->isKinematic());
    engine::Settings::Reload();  // what the next run of the game reads
    EXPECT_EQ(engine::Settings::GetInt("countEndLvl0"), ends);
    EXPECT_EQ(engine::Settings::GetInt("countStartLvl0"), 5) << "the start counter is stored with the end";
    const auto events = EventsSince(eventsBefore);
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e.name);
    std::vector<std::string> expected;
    // The reason's own event must come before level_end; with no reason, level_end is sent alone.
    if (c.reasonEvent) expected.push_back(c.reasonEvent);
    expected.push_back("level_end");
    ASSERT_EQ(names, expected);
    // The reason's event carries no parameters. Without one, the first event is level_end itself,
    // which does have parameters, so the check is waived.
    EXPECT_TRUE(events.front().parameters.empty() || !c.reasonEvent);
    EXPECT_EQ(Param(events.back(), "result"), std::string("\"") + c.result + "\"");
    const std::string attempt = std::to_string(ends);
    EXPECT_EQ(Param(events.back(), "attempt"), "\"" + attempt + "\"");
    EXPECT_EQ(Param(events.back(), "level_id"), "0");
    if (c.panel < 0) {
      EXPECT_EQ(l.hud->panels.size(), panelsBefore);
    } else {
      ASSERT_EQ(l.hud->panels.size(), panelsBefore + 1);
      EXPECT_EQ(int(l.hud->panels.back().type), c.panel);
      EXPECT_EQ(l.hud->panels.back().delay, c.delay);
    }
    EXPECT_EQ(rt().console.Contains("AR: Destroy Event = none!"), c.reason == EndReason::None);
    // Ending the level left the car stopped and kinematic, and the next case begins by requiring
    // Drive. Starting the engine directly does not count as another level start.
    l.car->StartEngine();
  }
}

// This route opens a panel, whereas FinishLevel_Fail given the Win reason sends the same events
// but opens none.
TEST_F(LevelFlow, WinSendsWinThenLevelEndAndOpensTheWinPanelTwoSecondsLater) {
  Level l = Build();
  rt().RunSeconds(1);
  l.level->FinishLevel_Win();
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"level_start", game::GlobalString::WIN, "level_end"}));
  ASSERT_EQ(l.hud->panels.size(), 1u);
  EXPECT_EQ(l.hud->panels[0].type, PanelsType::Win);
  EXPECT_EQ(l.hud->panels[0].delay, 2);
  EXPECT_FALSE(l.car->Drive);
}

// The end counter goes from 2 to 3 before the bad value is noticed, so the count survives the
// exception while neither level_end nor a panel follows.
TEST_F(LevelFlow, AReasonOutsideTheEnumerationThrowsAfterStoringTheCounterAndSendsNothing) {
  Level l = Build();
  rt().RunSeconds(1);
  try {
    l.level->FinishLevel_Fail(static_cast<EndReason>(7));
    FAIL() << "expected an out-of-range error";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("reason"), std::string::npos);
  }
  EXPECT_EQ(EventNames(), std::vector<std::string>{"level_start"});
  engine::Settings::Reload();
  EXPECT_EQ(engine::Settings::GetInt("countEndLvl0"), 3);
  EXPECT_TRUE(l.hud->panels.empty());
}

// Damage, a destroyed flag and an end reason are set by hand so that each reset becomes visible.
TEST_F(LevelFlow, RestartRepairsTheCarStopsTheBotsAndResetsTrapsAndCameraBeforeTheWait) {
  Level l = Build();
  Vehicle& bot = MakePlayerCar({40, 3, 40}, engine::kQuaternionIdentity);
  bot.IsPlayer = false;
  l.traps->bots.push_back(&bot);
  rt().RunSeconds(2);
  ASSERT_TRUE(l.car->Drive);
  ASSERT_TRUE(bot.Drive);
  l.car->hp = 20;
  l.car->isDestroyed = true;
  l.car->endReason = EndReason::DestroyedByCar;
  // The first start already reset the traps, so the recorders are emptied to leave only the calls
  // made by the restart.
  l.traps->calls.clear();
  l.camera->calls.clear();
  l.hud->hp.clear();

  l.level->RestartLevel();
  // No frame runs between the restart and the checks down to the spawn distance, so they see what
  // the call itself does and not what the wait brings.
  EXPECT_FALSE(bot.Drive);
  EXPECT_FALSE(l.car->Drive);
  EXPECT_EQ(l.car->hp, 100);
  EXPECT_FALSE(l.car->isDestroyed);
  EXPECT_EQ(l.car->endReason, EndReason::None);
  EXPECT_EQ(l.hud->hp, std::vector<float>{100});
  EXPECT_EQ(l.traps->calls, std::vector<std::string>{"ResetAllTraps"});
  // The order counts: the camera is reset first and its position forced afterwards.
  EXPECT_EQ(l.camera->calls, (std::vector<std::string>{"Reset", "ForceUpdatePos"}));
  EXPECT_NEAR(engine::Distance(l.car->transform().position(), l.spawn->position()), 0, 1e-4);

  rt().RunSeconds(0.6);
  EXPECT_TRUE(l.car->Drive);
  const auto names = EventNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "level_start"), 2);
  // Four stored starts, plus the first start and the restart.
  EXPECT_EQ(l.gm->countStartLvl0, 6);
}

TEST_F(LevelFlow, InitTakesTheCarsFollowerAndHandsThePathsToTheCamera) {
  Level l = Build();
  rt().Frames(1);
  EXPECT_EQ(l.level->playerSplineFollow.Get(), l.car->spline.Get());
  EXPECT_EQ(l.camera->cameraPath, l.cameraPath);
  EXPECT_EQ(l.camera->playerPath, l.course);
  EXPECT_EQ(l.camera->player, l.car->spline.Get());
  EXPECT_EQ(l.traps->calls, std::vector<std::string>{"ResetAllTraps"});
  EXPECT_NEAR(l.level->distInit, 5, 0.1);
}

TEST_F(LevelFlow, TeleportsPutTheCarOnTheCourseAndWrapPastTheEnd) {
  Level l = Build();
  rt().RunSeconds(1);
  const float length = l.course->length();
  int teleports = 0;
  l.level->PlayerTeleported.Add([&] { ++teleports; });
  engine::Rigidbody& body = *l.car->GetBody();
  // Gives the body a velocity that is not zero, so the zero velocity required by expectPose shows
  // that the teleport stopped the car.
  auto place = [&](const Vector3& p, float yaw) {
    l.car->PlaceAt(p, engine::Euler(0, yaw, 0));
    body.SetVelocity({5, 0, 5});
  };
  auto expectPose = [&](const Vector3& position, const Vector3& forward) {
    EXPECT_NEAR(engine::Distance(l.car->transform().position(), position), 0, 0.05f);
    EXPECT_NEAR(engine::Dot(l.car->transform().forward(), forward), 1, 1e-3f);
    EXPECT_EQ(body.velocity(), engine::kVectorZero);
  };

  // 5 units before the end of the loop, 20 ahead lands 15 into the first straight.
  place(l.course->GetPointAtDistance(length - 5), 0);
  l.level->TeleportPlayerToPath(20);
  expectPose({0, 0.75f, 15}, {0, 0, 1});

  // Off the course beside the first straight: back onto it, facing along it.
  place({-3, 0.75f, 50}, 180);
  l.level->TeleportPlayerToPath();
  expectPose({0, 0.75f, 50}, {0, 0, 1});

  // Negative distances count back from the end; the far straight runs along -z.
  l.level->TeleportPlayerToPathDist(-length / 2 + 40);
  // The distance wraps to length - length / 2 + 40, which is length / 2 + 40.
  expectPose(l.course->GetPointAtDistance(length / 2 + 40), {0, 0, -1});

  // Relative to an object: the path point nearest to it, plus the offset.
  auto& marker =
      engine::GameObject::Create(engine::GameObjectDef{.name = "Marker", .localPosition = {2, 0, 30}});
  // The marker's nearest course point is at z = 30, and the offset of 10 leads to z = 40.
  l.level->TeleportPlayerTo(marker.transform(), 10);
  expectPose({0, 0.75f, 40}, {0, 0, 1});

  l.car->hp = 10;
  // Restoring also teleports: it moves the car 20 units on, from z = 40 to 60, and counts as the
  // fifth teleport.
  l.level->RestorePlayer();
  expectPose({0, 0.75f, 60}, {0, 0, 1});
  EXPECT_EQ(l.car->hp, 100);
  EXPECT_EQ(teleports, 5);
}

// Bit 0 is passed over: 0x101 gives 8, and a mask of 1, with nothing above bit 0, gives -1. An
// empty mask gives 0.
TEST(Layers, ToSingleLayerTakesTheLowestBitAboveBitZero) {
  struct Case {
    std::uint32_t mask;
    int layer;
  };
  for (const Case c :
       {Case{0, 0}, Case{1, -1}, Case{6, 1}, Case{0x100, 8}, Case{0x101, 8}, Case{0x80000000u, 31}}) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask);
    EXPECT_EQ(game::LayerMaskExtensions::ToSingleLayer(c.mask), c.layer);
  }
}

TEST_F(LevelFlow, GameLayersComeFromTheProjectsLayerTable) {
  const auto& layers = game::LayersExt::Get();
  EXPECT_EQ(layers.Default_INT, 0);
  EXPECT_EQ(layers.Track_INT, engine::Layers::NameToLayer("Track"));
  EXPECT_GT(layers.Track_INT, 7);
  EXPECT_EQ(layers.Track_Bit, 1u << layers.Track_INT);
  EXPECT_EQ(layers.Default_Bit, 1u);
  // The two tables differ in kind: bitLayer.Track holds the mask with one bit set, while
  // LayerMasks holds the layer's index.
  EXPECT_EQ(game::LayerMaskID::Get().bitLayer.Track, layers.Track_Bit);
  EXPECT_EQ(game::LayerMasks::Get().Track, layers.Track_INT);
}

}  // namespace
}  // namespace game_test
