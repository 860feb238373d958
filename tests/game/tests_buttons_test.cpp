// The tester panel: Space and R, the camera slider group with its time scale, the slider handlers with
// and without the follow camera, the distance slider and the buttons; the debug aids' side and angle.
#include "GameTestScene.h"

#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/ui/UI.h"
#include "game/camera/VehicleCameraFollow.h"
#include "game/course/Area.h"
#include "game/course/AreaManager.h"
#include "game/flow/HUDManager.h"
#include "game/flow/IOSReviewController.h"
#include "game/flow/StoreNativeView.h"
#include "game/flow/TestsButtons.h"

#include <cmath>
#include <map>

namespace game_test {
namespace {

using game::TestsButtons;

// Builds a small level in code and works the tester panel in it through key presses, slider moves
// and direct calls, then reads the outcome from the camera, the car, the time scale and the
// labels. Build comes first in the tests that need the level: it wires the objects and then runs
// two frames so that they start up. The slider and text maps let a test reach a widget by name.
// The last two tests skip Build and make the few objects they need.
class TesterPanel : public GameTest {
 protected:
  game::GameManager* gm = nullptr;
  game::LevelManager* level = nullptr;
  game::BezierPath* course = nullptr;
  game::VehicleCameraFollow* camera = nullptr;
  game::Panel* panel = nullptr;
  Vehicle* car = nullptr;
  TestsButtons* tb = nullptr;
  engine::GameObject* sliderGroup = nullptr;
  engine::GameObject* hiddenWithSliders = nullptr;
  engine::GameObject* buttonGroup = nullptr;
  engine::Image* image = nullptr;
  game::AreaManager* areaManager = nullptr;
  std::vector<game::Area*> areas;
  engine::GameObject* areaSliders = nullptr;
  std::map<std::string, engine::Slider*> slider;
  std::map<std::string, engine::Text*> text;

  // A level with the panel wired as an author would: slider and label objects, a HUD with one open panel.
  void Build(bool withCamera = true, bool withAreas = false) {
    auto& ground = engine::GameObject::Create(
        engine::GameObjectDef{.name = "Ground", .layer = 8, .localPosition = {30, -1.25f, 50}});
    ground.AddComponent<engine::BoxCollider>().SetSize({200, 1, 300});
    course = &MakeRectangleCourse();
    // Lifts the course to the height of the spawn point, 0.75, which is 1.5 above the ground's top
    // at -0.75.
    course->transform().SetPosition({0, 0.75f, 0});
    auto& cameraPath = MakeCourse({{-10, 6, -10}, {-10, 6, 140}, {70, 6, 140}, {70, 6, -40}}, "CameraPath");
    auto& spawn = engine::GameObject::Create(engine::GameObjectDef{.name = "Spawn", .localPosition = {0, 0.75f, 5}});
    auto& hud = engine::GameObject::Create("HUD").AddComponent<game::HUDManager>();
    auto& panelObject = engine::GameObject::Create("StartPanel");
    panel = &panelObject.AddComponent<game::Panel>();
    hud.panelsList = {panel};
    if (withCamera) camera = &engine::GameObject::Create("Camera").AddComponent<game::VehicleCameraFollow>();
    gm = &engine::GameObject::Create("GameManager").AddComponent<game::GameManager>();
    car = &MakePlayerCar({0, 1, 5}, engine::Quaternion{1, 0, 0, 0});
    level = &engine::GameObject::Create("LevelManager").AddComponent<game::LevelManager>();
    level->playerSpawn = &spawn.transform();
    level->playerVehicle = car;
    level->playerPath = course;
    level->cameraPath = &cameraPath;

    auto& panelRoot = engine::GameObject::Create("TestsButtons");
    tb = &panelRoot.AddComponent<TestsButtons>();
    sliderGroup = &engine::GameObject::Create("Sliders");
    hiddenWithSliders = &engine::GameObject::Create("Joystick");
    buttonGroup = &engine::GameObject::Create("Buttons");
    image = &engine::GameObject::Create("Frame").AddComponent<engine::Image>();
    tb->sliders = sliderGroup;
    tb->buttons = buttonGroup;
    tb->turnOffWhenSliders = {hiddenWithSliders};
    tb->images = {image};
    // Points at the panel's own slider and label references, so one loop can create a pair of
    // widgets, assign them to the panel and file them under their name.
    struct Wire {
      const char* name;
      engine::WeakRef<engine::Slider>* slider;
      engine::WeakRef<engine::Text>* label;
      float max;
    };
    const Wire wires[] = {{"TimeScale", &tb->sliderTimeScale, &tb->TextTimeScale, 2},
                          {"LookAt", &tb->sliderLookAt, &tb->TextLookAt, 50},
                          {"Back", &tb->sliderBack, &tb->TextBack, 50},
                          {"Up", &tb->sliderUp, &tb->TextUp, 50},
                          {"Right", &tb->sliderRight, &tb->TextRight, 50},
                          {"Distance", &tb->sliderDistance, &tb->TextDist, 1}};
    if (withAreas) {
      // The manager and its areas are created inactive, so the area list and the camera values are
      // in place before activation. The manager is activated first and the areas after it.
      auto& managerObject = engine::GameObject::Create(engine::GameObjectDef{.name = "Areas", .active = false});
      areaManager = &managerObject.AddComponent<game::AreaManager>();
      for (float d : {60.0f, 250.0f}) {
        auto& o = engine::GameObject::Create(engine::GameObjectDef{
            .name = "Area" + std::to_string(int(d)), .active = false, .parent = &managerObject.transform()});
        auto& area = o.AddComponent<game::Area>();
        area.trapType = game::TrapType::None;
        // Gives each area its own value: distance 60 yields 36 and distance 250 yields 55, so a
        // test can tell which area a slider was filled from.
        area.backCamera = 30 + d / 10;
        area.upCamera = 7;
        area.rightCamera = 1;
        auto& start = engine::GameObject::Create(engine::GameObjectDef{
            .name = game::Area::kStartPointName, .parent = &o.transform(), .localPosition = course->GetPointAtDistance(d)});
        area.startPoint = &start.transform();
        areaManager->areas.emplace_back(&area);
        areas.push_back(&area);
      }
      managerObject.SetActive(true);
      for (auto* a : areas) a->gameObject().SetActive(true);
      areaSliders = &engine::GameObject::Create("SlidersArea");
      tb->slidersArea = areaSliders;
      const Wire areaWires[] = {{"BackArea", &tb->sliderBackArea, &tb->TextBackArea, 60},
                                {"UpArea", &tb->sliderUpArea, &tb->TextUpArea, 60},
                                {"RightArea", &tb->sliderRightArea, &tb->TextRightArea, 60}};
      for (const auto& w : areaWires) {
        auto& o = engine::GameObject::Create(std::string("Slider") + w.name);
        o.transform().SetParent(&areaSliders->transform(), false);
        auto& sl = o.AddComponent<engine::Slider>();
        sl.maxValue = w.max;
        *w.slider = &sl;
        slider[w.name] = &sl;
        auto& t = o.AddComponent<engine::Text>();
        *w.label = &t;
        text[w.name] = &t;
      }
    }
    for (const auto& w : wires) {
      auto& o = engine::GameObject::Create(std::string("Slider") + w.name);
      o.transform().SetParent(&sliderGroup->transform(), false);
      auto& s = o.AddComponent<engine::Slider>();
      // Right may be negative, and a minimum of 0 would clamp the -2 used below. The name is
      // wrapped in std::string because comparing two char pointers would compare addresses, not
      // text.
      s.minValue = w.name == std::string("Right") ? -50.0f : 0.0f;
      s.maxValue = w.max;
      *w.slider = &s;
      slider[w.name] = &s;
      auto& t = o.AddComponent<engine::Text>();
      *w.label = &t;
      text[w.name] = &t;
    }
    rt().Frames(2);  // Awake, Start
  }
  // Holds the key for one frame and releases it for another, so a later call with the same key
  // counts as a new press.
  void Key(engine::KeyCode key) {
    engine::Input::FeedKey(key, true);
    rt().Frames(1);
    engine::Input::FeedKey(key, false);
    rt().Frames(1);
  }
  void RunUntilDriving() {
    // Gives up after 90 frames without failing, so a test that depends on a moving car has to
    // check Drive itself.
    for (int i = 0; i < 90 && !car->Drive; ++i) rt().Frames(1);
  }
  // Projects the car onto the course, so height or sideways offset does not count as distance
  // travelled.
  float CarDistance() const { return course->GetClosestDistanceAlongPath(car->transform().position()); }
};

TEST_F(TesterPanel, SpaceStartsTheLevelOnlyWhileTheCarIsNotDriving) {
  Build();
  RunUntilDriving();
  ASSERT_TRUE(car->Drive);
  // Later checks compare with this number, because the level has already been started by the time
  // the car drives.
  const int starts = gm->countStartLvl0;
  // The panel is opened first, so that its staying open shows the key did nothing at all.
  panel->ShowPanel(true);
  Key(engine::KeyCode::Space);
  rt().RunSeconds(1);
  EXPECT_EQ(gm->countStartLvl0, starts) << "already driving: nothing";
  EXPECT_TRUE(panel->gameObject().activeSelf());

  // Clears Drive, which is the condition that lets Space start the level again.
  car->StopEngine();
  ASSERT_FALSE(car->Drive);
  Key(engine::KeyCode::Space);
  EXPECT_FALSE(panel->gameObject().activeSelf()) << "the HUD's panels close";
  rt().RunSeconds(1);
  EXPECT_EQ(gm->countStartLvl0, starts + 1);
  EXPECT_TRUE(car->Drive);

  // R restarts: the car goes back to its spawn and starts again.
  Key(engine::KeyCode::R);
  rt().RunSeconds(1);
  EXPECT_EQ(gm->countStartLvl0, starts + 2);
}

TEST_F(TesterPanel, TheCameraSliderGroupStopsTimeAndLeavesTheChosenTimeScale) {
  Build();
  RunUntilDriving();
  // The four values differ from one another, so a slider filled from the wrong camera field would
  // be caught.
  camera->offsetForwardLookAt = 18;
  camera->backCamera = 21;
  camera->upCamera = 6;
  camera->rightCamera = -2;
  Key(engine::KeyCode::Tab);
  EXPECT_TRUE(tb->visibleSlider);
  EXPECT_TRUE(sliderGroup->activeSelf());
  EXPECT_FALSE(hiddenWithSliders->activeSelf());
  EXPECT_EQ(engine::Time::timeScale(), 0);
  // Time itself stands at 0 while the group is open, but the slider shows the scale the game will
  // return to.
  EXPECT_EQ(slider["TimeScale"]->value, 1);
  EXPECT_EQ(slider["LookAt"]->value, 18);
  EXPECT_EQ(slider["Back"]->value, 21);
  EXPECT_EQ(slider["Up"]->value, 6);
  EXPECT_EQ(slider["Right"]->value, -2);
  EXPECT_EQ(text["Back"]->text, "Back 21.00");
  // Checks just the start of the label, since the number depends on where the car happened to be
  // when time stopped.
  EXPECT_EQ(text["Distance"]->text.rfind("Distance ", 0), 0u);

  // Tuning writes the camera and the labels.
  slider["Back"]->SetValue(12);
  slider["Up"]->SetValue(9);
  slider["LookAt"]->SetValue(30);
  slider["Right"]->SetValue(3);
  slider["TimeScale"]->SetValue(0.5f);
  EXPECT_EQ(camera->backCamera, 12);
  EXPECT_EQ(camera->upCamera, 9);
  EXPECT_EQ(camera->offsetForwardLookAt, 30);
  EXPECT_EQ(camera->rightCamera, 3);
  EXPECT_EQ(text["TimeScale"]->text, "TimeScale 0.50");
  EXPECT_EQ(text["Up"]->text, "Up 9.00");
  EXPECT_EQ(engine::Time::timeScale(), 0) << "the time-scale slider only labels while open";

  Key(engine::KeyCode::Tab);
  EXPECT_FALSE(sliderGroup->activeSelf());
  EXPECT_TRUE(hiddenWithSliders->activeSelf());
  // Closing the group is what applies the chosen scale, both to the engine's time and to the game
  // manager's own timeScale.
  EXPECT_EQ(engine::Time::timeScale(), 0.5f) << "the game runs on at half speed";
  EXPECT_EQ(gm->timeScale, 0.5f);
  // Time scale 0 from the slider: the game stays stopped.
  Key(engine::KeyCode::Tab);
  slider["TimeScale"]->SetValue(0);
  Key(engine::KeyCode::Tab);
  EXPECT_EQ(engine::Time::timeScale(), 0);
}

TEST_F(TesterPanel, WithoutTheFollowCameraTheSlidersDoNothing) {
  Build(/*withCamera=*/false);
  rt().RunSeconds(1);
  const float before = CarDistance();
  // The label stays empty because the handler leaves without writing anything when there is no
  // follow camera.
  slider["Back"]->SetValue(10);
  // Half the course is far beyond the tolerance of 1 used below, so a teleport could not go
  // unnoticed.
  slider["Distance"]->SetValue(slider["Distance"]->maxValue / 2);
  EXPECT_EQ(text["Back"]->text, "");
  EXPECT_NEAR(CarDistance(), before, 1.0f) << "no teleport";
}

TEST_F(TesterPanel, TheDistanceSliderSpansTheCourseAndMovesThePlayer) {
  Build();
  EXPECT_NEAR(slider["Distance"]->maxValue, course->length(), 1e-3);
  int teleports = 0;
  // The callback holds a reference to the local counter, so it is removed before the test ends.
  auto key = level->PlayerTeleported.Add([&] { ++teleports; });
  slider["Distance"]->SetValue(150);
  // One slider change must cause exactly one teleport.
  EXPECT_EQ(teleports, 1);
  EXPECT_NEAR(CarDistance(), 150, 1.0f);
  EXPECT_EQ(text["Distance"]->text, "Distance 150.00");
  // Past the end the slider clamps to the course's length.
  slider["Distance"]->SetValue(1e6f);
  EXPECT_NEAR(slider["Distance"]->value, course->length(), 1e-3);
  level->PlayerTeleported.Remove(key);
}

TEST_F(TesterPanel, ButtonsMoveThePlayerAlongTheCourseAndToggleThePanel) {
  Build();
  RunUntilDriving();
  // Sets a known start for the sums below: one step forward gives 100 + 20 = 120, and two steps
  // back give 120 - 40 = 80. The tolerance allows for the car not sitting exactly on the path
  // point.
  level->TeleportPlayerToPathDist(100);
  tb->TeleportForward();
  EXPECT_NEAR(CarDistance(), 120, 1.5f);
  tb->TeleportBackward();
  tb->TeleportBackward();
  EXPECT_NEAR(CarDistance(), 80, 1.5f);
  tb->ToggleSlowMotion(false);
  EXPECT_FALSE(gm->slowMotionOn);
  tb->ToggleSlowMotion(true);
  EXPECT_TRUE(gm->slowMotionOn);

  // The method toggles, so the group is hidden first to make the expected order known: shown with
  // the frame at alpha 0.2, then hidden at alpha 0.
  buttonGroup->SetActive(false);
  tb->SetVisibleUI();
  EXPECT_TRUE(buttonGroup->activeSelf());
  EXPECT_FLOAT_EQ(image->color.a, 0.2f);
  tb->SetVisibleUI();
  EXPECT_FALSE(buttonGroup->activeSelf());
  EXPECT_FLOAT_EQ(image->color.a, 0);
  // Without an area manager the trap buttons do nothing (and do not fail).
  tb->ToggleTraps(false);
  tb->ResetAllTraps();
  tb->HealBots();
}

TEST_F(TesterPanel, TheAreaSliderGroupTunesTheClosestAreaAndPutsThePlayerBeforeIt) {
  Build(/*withCamera=*/true, /*withAreas=*/true);
  RunUntilDriving();
  // Saved before any tuning, because closing the area sliders has to bring the follow camera back
  // to this value.
  const float initBack = camera->init_backCamera;
  // The car is now 10 from the area at 250 and 180 from the one at 60, so the second area is the
  // closest.
  level->TeleportPlayerToPathDist(240);
  tb->SetVisibleSlidersArea();
  ASSERT_EQ(tb->a.Get(), areas[1]) << "the area nearest the car";
  EXPECT_TRUE(areaSliders->activeSelf());
  EXPECT_FALSE(hiddenWithSliders->activeSelf());
  EXPECT_EQ(engine::Time::timeScale(), 0);
  EXPECT_EQ(slider["BackArea"]->value, 55);
  EXPECT_EQ(text["BackArea"]->text, "Back 55.00");
  EXPECT_EQ(text["UpArea"]->text, "Up 7.00");

  // One slider move writes three places: the area's stored value, the camera's target and the
  // camera's current offset. Time is stopped here, so without the last one the change could not be
  // seen while tuning.
  slider["BackArea"]->SetValue(33);
  EXPECT_EQ(areas[1]->backCamera, 33);
  EXPECT_EQ(camera->backCamera, 33);
  EXPECT_EQ(camera->_backCamera, 33) << "the camera jumps to the new offset";
  EXPECT_EQ(areas[0]->backCamera, 36) << "other areas keep theirs";

  // The same method closes the group. The area starts at 250, so the player is put at 250 - 10 =
  // 240.
  tb->SetVisibleSlidersArea();
  EXPECT_FALSE(areaSliders->activeSelf());
  EXPECT_TRUE(hiddenWithSliders->activeSelf());
  EXPECT_NEAR(CarDistance(), 240, 1.5f) << "10 before the area's start";
  EXPECT_EQ(engine::Time::timeScale(), gm->timeScale);
  EXPECT_EQ(camera->backCamera, initBack) << "the follow camera is reset";
}

TEST_F(TesterPanel, TheDebugAidTellsTheTargetsSideAndAngle) {
  auto& self = engine::GameObject::Create("Probe");
  auto& probe = self.AddComponent<game::Temp_tests>();
  auto& target = engine::GameObject::Create("Target");
  probe.target = &target.transform();
  // The side's sign is opposite to the angle's: (2, 0, 2) is to the right, with side -1 and angle
  // +45. At (0.5, 0, 5) the angle is atan(0.5 / 5) = 5.71 degrees, yet the side is 0, so a small
  // sideways offset counts as straight ahead. A target directly behind also has side 0.
  const struct {
    Vector3 at;
    int side;
    float angle;
  } cases[] = {{{2, 0, 2}, -1, 45}, {{-2, 0, 2}, 1, -45}, {{0.5f, 0, 5}, 0, 5.71f}, {{0, 0, -3}, 0, 180}};
  for (const auto& c : cases) {
    target.transform().SetPosition(c.at);
    EXPECT_EQ(probe.Side(), c.side);
    EXPECT_NEAR(std::abs(probe.SignedAngleToTarget()), std::abs(c.angle), 0.05f);
    // Half a turn is the same direction as +180 or -180, so its sign is not checked.
    if (c.angle != 180) {
      EXPECT_EQ(probe.SignedAngleToTarget() > 0, c.angle > 0);
    }
  }
  rt().Frames(1);
  // The vector is the last case's position, (0, 0, -3), as seen from a probe at the origin.
  EXPECT_TRUE(rt().console.Contains("AR: angle (0.00, 0.00, -3.00)"));
}

TEST_F(TesterPanel, TheStoreSideComponentsLoadFromALevelAndDoNothingOnAndroid) {
  const auto file = rt().temp().Write("store.json", R"({"objects": [
  {"name": "Store", "components": [{"type": "StoreNativeView", "appStoreId": "1234567890"},
                                   {"type": "IOSReviewController"}]}]})");
  const engine::SceneLoadResult loaded = engine::SceneManager::LoadSceneNow(file.string());
  ASSERT_TRUE(loaded.ok) << loaded.Describe();
  engine::GameObject* store = engine::GameObject::Find("Store");
  ASSERT_NE(store, nullptr);
  auto* view = store->GetComponent<game::StoreNativeView>();
  auto* review = store->GetComponent<game::IOSReviewController>();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(view->appStoreId, "1234567890");
  std::vector<std::string> opened;
  // Records the address and reports success, so an attempt to open a store would end up in the
  // list instead of leaving the test.
  engine::Application::SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // Drops whatever the scene load logged, so the console check below covers just the calls that
  // follow.
  rt().console.Clear();
  view->Show();
  review->RequestReview();
  view->Close();
  // Gives work put off to a later frame the chance to show itself before the checks.
  rt().Frames(2);
  // The opener refers to the local list, so it must be taken out before that list goes out of
  // scope.
  engine::Application::SetUrlOpener(nullptr);
  EXPECT_TRUE(opened.empty()) << "no store is opened";
  EXPECT_TRUE(rt().console.lines().empty()) << rt().console.lines().front().text;
}

}  // namespace
}  // namespace game_test
