// The follow camera on its path, the crash camera's slow motion, the offset triggers, the path, chase and
// look-at cameras and the number-key switcher.
#include "GameTestScene.h"

#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraFollow.h"
#include "game/camera/CameraFollowPath.h"
#include "game/camera/CameraLookAt.h"
#include "game/camera/CameraManager.h"
#include "game/camera/TriggerCameraOffset.h"
#include "game/camera/TriggerCrashCamera.h"
#include "game/camera/VehicleCamera.h"
#include "game/camera/VehicleCameraFollow.h"
#include "game/course/Area.h"

#include <cmath>

namespace game_test {
namespace {

using engine::Vector3;
using game::VehicleCameraFollow;
using REDudazuzOridare::TriggerCrashCamera;
using REDudazuzOridare::VehicleCamera;
using REDudazuzOridare::VehicleCameraType;

// Bounds the straight-line distance between the points, not each component, so the tolerance
// covers the combined error of all three axes. The distance must be strictly below it.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance) {
  EXPECT_LT(engine::Distance(a, b), tolerance)
      << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
}

// Builds the player, the follow camera and key presses from code, so each test controls every
// offset and position. Nothing moves the player unless a test does, which keeps the expected
// camera poses simple sums.
class CameraTest : public GameTest {
 protected:
  // The player stand-in: a follower (not driving) on an object tagged "Player".
  game::VehicleSplineFollow2& Player(const Vector3& at) {
    auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = "Player", .localPosition = at});
    o.SetTag("Player");
    auto& f = o.AddComponent<game::VehicleSplineFollow2>();
    // A disabled follower still serves as the camera's player but does not drive along the course,
    // so the car stays at the given position.
    f.SetEnabled(false);
    return f;
  }
  // One path serves as both camera path and player path, so distances along the two are the same.
  // The offsets 20 back, 5 up and 0 right are the starting values that later checks of Reset and
  // of the recorded offsets count on.
  VehicleCameraFollow& FollowCamera(game::BezierPath& path, game::VehicleSplineFollow2& player) {
    auto& o = engine::GameObject::Create("Main Camera");
    o.AddComponent<engine::Camera>();
    auto& c = o.AddComponent<VehicleCameraFollow>();
    c.backCamera = 20, c.upCamera = 5, c.rightCamera = 0;
    c.SetPaths(&path, &path, &player);
    return c;
  }
  // Holds the key for one frame and then runs a frame with it released, so that a following press
  // is seen as a new one.
  void Press(engine::KeyCode key) {
    engine::Input::FeedKey(key, true);
    rt().Frames(1);
    engine::Input::FeedKey(key, false);
    rt().Frames(1);
  }
};

// SetOffset changes the targets, while the underscored fields are the current offsets that chase
// them. From 20 back towards 30 they go 25, 27.5, 28.75; from 5 up towards 10 they go 7.5, 8.75,
// 9.375. All these values are exact in binary.
TEST_F(CameraTest, CurrentOffsetsCoverHalfTheGapEachFrame) {
  game::BezierPath& path = MakeRectangleCourse();
  VehicleCameraFollow& cam = FollowCamera(path, Player({0, 0, 50}));
  rt().Frames(1);
  EXPECT_FLOAT_EQ(cam.init_backCamera, 20);
  EXPECT_FLOAT_EQ(cam._upCamera, 5);
  cam.SetOffset(30, 10, 2);
  const float expected[][3] = {{25, 7.5f, 1}, {27.5f, 8.75f, 1.5f}, {28.75f, 9.375f, 1.75f}};
  for (const auto& e : expected) {
    rt().Frames(1);
    EXPECT_FLOAT_EQ(cam._backCamera, e[0]);
    EXPECT_FLOAT_EQ(cam._upCamera, e[1]);
    EXPECT_FLOAT_EQ(cam._rightCamera, e[2]);
  }
  // Reset puts back the targets at once but leaves the current offsets to ease home: half the gap
  // from 28.75 to 20 gives 24.375 on the next frame.
  cam.Reset();
  EXPECT_FLOAT_EQ(cam.backCamera, 20);
  EXPECT_FLOAT_EQ(cam.upCamera, 5);
  EXPECT_FLOAT_EQ(cam.rightCamera, 0);
  rt().Frames(1);
  EXPECT_FLOAT_EQ(cam._backCamera, 24.375f);
  EXPECT_EQ(game::FollowCamera::Instance(), &cam);
}

// On the straight first side, distance along the path equals z. The player at 60 with 20 back puts
// the camera at z 40, the 3 to the right becomes x 3 and the 5 up becomes y 5.
TEST_F(CameraTest, FollowCameraSitsBehindAndRightOfThePlayerAndLooksAhead) {
  game::BezierPath& path = MakeRectangleCourse();  // starts at the origin heading +z
  VehicleCameraFollow& cam = FollowCamera(path, Player({0, 0, 60}));
  cam.rightCamera = 3;
  rt().Frames(1);
  // Right of travel along +z is +x.
  ExpectNear(cam.transform().position(), {3, 5, 40}, 0.05f);
  rt().Frames(1);
  // The path point lies 20 ahead of the player, at z 80, and the look point is halfway between
  // player and path point, at z 70. From the camera at (3, 5, 40) that gives the direction (-3,
  // -5, 30).
  ExpectNear(cam.pointOnPatch, {0, 0, 80}, 0.05f);
  ExpectNear(cam.lookAtPoint, {0, 0, 70}, 0.05f);
  ExpectNear(cam.transform().forward(), engine::Normalized(Vector3{-3, -5, 30}), 1e-3f);
}

// The player stands 5 along the closed course and both cameras want to be 20 behind, at distance
// -15. The follow camera wraps to 15 before the end of the path; the path camera stops at distance
// 0.
TEST_F(CameraTest, BackOffsetPastThePathStartWrapsForTheFollowCameraButStopsThePathCamera) {
  game::BezierPath& path = MakeRectangleCourse();
  game::VehicleSplineFollow2& player = Player({0, 0, 5});
  VehicleCameraFollow& follow = FollowCamera(path, player);

  auto& po = engine::GameObject::Create("Path Camera");
  auto& pathCam = po.AddComponent<game::CameraFollowPath>();
  pathCam.cameraPath = &path;
  pathCam.target = &player.transform();
  // Current and target offsets are set to the same value, so the path camera has no gap to ease
  // over before its position is checked.
  pathCam.offsetBack = pathCam._backCamera = 20;
  pathCam.offsetUp = pathCam._upCamera = 5;
  // Three seconds are well past the one second after which the path camera takes over.
  rt().RunSeconds(3);

  const Vector3 wrapped = path.GetPointAtDistance(path.length() - 15) + Vector3{0, 5, 0};
  ExpectNear(follow.transform().position(), wrapped, 0.1f);
  ExpectNear(pathCam.transform().position(), path.GetPointAtDistance(0) + Vector3{0, 5, 0}, 0.1f);
  EXPECT_FALSE(follow.gameObject().GetComponent<engine::Camera>()->enabled())
      << "the path camera took over after a second";

  Press(engine::KeyCode::UpArrow);
  EXPECT_FLOAT_EQ(pathCam.offsetUp, 6);
}

// Only a view of about 60 goes to 80; any other tried value goes to 60. The 60.7 case shows that a
// fraction above 60 still counts as 60, and 70 shows that a value between the two goes down, not
// up.
TEST_F(CameraTest, ChangePovTogglesBetweenItsTwoFieldsOfView) {
  struct Case {
    float from, to;
  };
  for (const Case& c : {Case{60, 80}, Case{60.7f, 80}, Case{80, 60}, Case{70, 60}}) {
    SCOPED_TRACE(c.from);
    game::BezierPath& path = MakeRectangleCourse();
    VehicleCameraFollow& cam = FollowCamera(path, Player({0, 0, 50}));
    auto* lens = cam.gameObject().GetComponent<engine::Camera>();
    lens->fieldOfView = c.from;
    cam.ChangePov();
    rt().RunSeconds(1);
    // After one second at most a twentieth of the gap may remain: 1 degree for 60 to 80, half a
    // degree for 70 to 60.
    EXPECT_NEAR(lens->fieldOfView, c.to, std::fabs(c.to - c.from) * 0.05f);
    rt().RunSeconds(5);
    EXPECT_NEAR(lens->fieldOfView, c.to, 0.01f);
    // Six seconds have passed by now, so the five-second change is over and the value must stay
    // exactly equal from here on.
    const float settled = lens->fieldOfView;
    rt().RunSeconds(1);
    EXPECT_FLOAT_EQ(lens->fieldOfView, settled) << "the change ends after its five seconds";
    // Only the camera is removed between cases; the course and player of earlier cases stay in the
    // scene, and the next case hands its own ones to its new camera.
    engine::DestroyImmediate(cam.gameObject());
  }
}

// A trigger volume at the origin and a kinematic "Player" box that is moved into it.
struct TriggerScene {
  // The volume is 4 units wide, reaching 2 from the origin on each axis. The player begins at z
  // -20, clear of it, so that moving in counts as an entry.
  engine::GameObject* trigger = nullptr;
  engine::GameObject* player = nullptr;
  TriggerScene() {
    trigger = &engine::GameObject::Create("Trigger");
    trigger->AddComponent<engine::BoxCollider>().SetIsTrigger(true);
    trigger->GetComponent<engine::BoxCollider>()->SetSize({4, 4, 4});
    player =
        &engine::GameObject::Create(engine::GameObjectDef{.name = "Player", .localPosition = {0, 0, -20}});
    player->SetTag("Player");
    // A kinematic body is not pulled by gravity, so the box stays where the test puts it.
    player->AddComponent<engine::Rigidbody>().SetIsKinematic(true);
    player->AddComponent<engine::BoxCollider>();
  }
  // Jumps straight to the centre and runs two frames, so physics can notice the overlap and report
  // it before the caller checks the result. To enter a second time the player must first be moved
  // out and frames run.
  void Enter(test_support::TestRuntime& rt) {
    player->transform().SetPosition({0, 0, 0});
    rt.Frames(2);
  }
};

struct ShotRecord {
  // Stays -1 if the time scale never reaches the camera's minimum, which makes the later time
  // checks fail.
  double firstAtMin = -1, lastAtMin = -1;  // real seconds since the trigger
  float endScale = 0;
};

// Adds the crash camera and a recorder of the time scale to the camera set-ups.
class CrashCameraTest : public CameraTest {
 protected:
  VehicleCamera& CrashCamera(bool changePos) {
    auto& o = engine::GameObject::Create("Crash Camera");
    auto& c = o.AddComponent<VehicleCamera>();
    c.ChangeCamPos = changePos;
    return c;
  }
  // Steps frame by frame and notes when the time scale sits at the camera's minimum. It measures
  // on the real-time clock because game time itself is slowed during the shot. The clock starts
  // after Enter has run its two frames, so the recorded times are slightly shorter than those
  // since the entry.
  ShotRecord Run(TriggerCrashCamera& trigger, VehicleCamera& cam, double seconds) {
    ShotRecord r;
    const double start = engine::Time::realtimeSinceStartup();
    while (engine::Time::realtimeSinceStartup() - start < seconds) {
      rt().Frames(1);
      const double at = engine::Time::realtimeSinceStartup() - start;
      // An exact comparison works only if the camera sets the scale to precisely minTime during
      // the hold; a value merely close to it would not be counted.
      if (engine::Time::timeScale() == cam.minTime) {
        if (r.firstAtMin < 0) r.firstAtMin = at;
        // Overwritten on each frame at the minimum, so it ends as the last moment of the hold.
        r.lastAtMin = at;
      }
      // The ramp down must stop at the minimum and not step below it, even for a single frame.
      EXPECT_GE(engine::Time::timeScale(), cam.minTime);
    }
    r.endScale = engine::Time::timeScale();
    (void)trigger;
    return r;
  }
};

TEST_F(CrashCameraTest, SlowsDownHoldsOnRealTimeAndComesBack) {
  std::vector<ShotRecord> shots;
  for (float duration : {1.0f, 2.0f}) {
    SCOPED_TRACE(duration);
    // The old world must be gone before the new one is made, since only one may exist at a time.
    // Assigning directly would build the second while the first was still alive.
    world_.reset();
    world_ = std::make_unique<GameWorld>();
    TriggerScene scene;
    auto& trigger = scene.trigger->AddComponent<TriggerCrashCamera>();
    trigger.duration = duration;
    auto& pose =
        engine::GameObject::Create(engine::GameObjectDef{.name = "Pose", .localPosition = {7, 3, 1}});
    trigger.cameraPosition = &pose.transform();
    VehicleCamera& cam = CrashCamera(true);
    rt().Frames(1);
    scene.Enter(rt());
    // True while the shot runs and false again once it has ended, as checked after the ten
    // seconds.
    EXPECT_TRUE(trigger.EnableTrigger());
    EXPECT_EQ(cam.m_CameraType, VehicleCameraType::CM_CRASH);
    ExpectNear(cam.transform().position(), {7, 3, 1}, 1e-4f);
    // Ten real seconds leave room for the ramp down, the longer two-second hold and the way back
    // to normal speed.
    shots.push_back(Run(trigger, cam, 10));
    EXPECT_FALSE(trigger.EnableTrigger());
    EXPECT_EQ(cam.m_CameraType, VehicleCameraType::CM_FOLLOW);
    // From scale 1 the ramp reaches 0.2 after about 0.8 s of real time.
    EXPECT_NEAR(shots.back().firstAtMin, 0.8, 0.1);
    // The scale must not stop short of 1, though it may finish a little above it.
    EXPECT_GE(shots.back().endScale, 1.0f);
    EXPECT_LT(shots.back().endScale, 1.05f);
  }
  // The hold is counted on real time: one more second held is one more real second at 0.2.
  EXPECT_NEAR(shots[1].lastAtMin - shots[0].lastAtMin, 1.0, 1.5 / 30);
}

// Covers two separate reasons to stay idle: first the player enters with slow motion switched off,
// then a bot enters with it switched on.
TEST_F(CrashCameraTest, DoesNothingWhenSlowMotionIsOffOrForOtherCars) {
  TriggerScene scene;
  auto& trigger = scene.trigger->AddComponent<TriggerCrashCamera>();
  VehicleCamera& cam = CrashCamera(false);
  // The test above has no GameManager and still gets its slow motion, so it is a manager with the
  // flag off that blocks the shot.
  auto& gm = engine::GameObject::Create("GameManager").AddComponent<game::GameManager>();
  gm.slowMotionOn = false;
  rt().Frames(1);
  scene.Enter(rt());
  EXPECT_FALSE(trigger.EnableTrigger());
  // One second is longer than the ramp of about 0.8 s, so a shot started by mistake would show in
  // the time scale.
  rt().RunSeconds(1);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);

  gm.slowMotionOn = true;
  scene.player->SetTag("Bot");
  // The box still sits inside the volume, so it is taken out for two frames to make the next Enter
  // a fresh entry.
  scene.player->transform().SetPosition({0, 0, -20});
  rt().Frames(2);
  scene.Enter(rt());
  EXPECT_FALSE(trigger.EnableTrigger());
  EXPECT_EQ(cam.m_CameraType, VehicleCameraType::CM_FOLLOW);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
}

// Entering the volume overwrites the camera's targets with the trigger's values, while the offsets
// recorded at the start are kept apart.
TEST_F(CameraTest, OffsetTriggerGivesTheFollowCameraNewTargets) {
  game::BezierPath& path = MakeRectangleCourse();
  VehicleCameraFollow& cam = FollowCamera(path, Player({0, 0, 50}));
  TriggerScene scene;
  auto& offsets = scene.trigger->AddComponent<game::TriggerCameraOffset>();
  offsets.backCamera = 35, offsets.upCamera = 8, offsets.rightCamera = 3;
  rt().Frames(1);
  scene.Enter(rt());
  EXPECT_FLOAT_EQ(cam.backCamera, 35);
  EXPECT_FLOAT_EQ(cam.upCamera, 8);
  EXPECT_FLOAT_EQ(cam.rightCamera, 3);
  EXPECT_FLOAT_EQ(cam.init_backCamera, 20) << "the recorded offsets stay for Reset()";
}

// Slot 0 is left empty and filled with the main camera at start; slot 2 stays empty to stand for a
// key without a camera. Index 5 lies outside the list of three.
TEST_F(CameraTest, NumberKeysSwitchCamerasAndBadSlotsKeepTheCurrentOne) {
  game::BezierPath& path = MakeRectangleCourse();
  VehicleCameraFollow& follow = FollowCamera(path, Player({0, 0, 50}));
  engine::Camera& main = *follow.gameObject().GetComponent<engine::Camera>();
  auto& side = engine::GameObject::Create("Side Camera");
  engine::Camera& sideCam = side.AddComponent<engine::Camera>();
  side.SetActive(false);
  auto& manager = engine::GameObject::Create("Cameras").AddComponent<game::CameraManager>();
  manager.cameraList = {nullptr, &sideCam, nullptr};
  rt().Frames(1);
  EXPECT_EQ(manager.cameraList[0].Get(), &main);

  Press(engine::KeyCode::Alpha1);
  EXPECT_EQ(manager.currentIndex, 1);
  EXPECT_TRUE(side.activeSelf());
  EXPECT_FALSE(main.enabled());
  EXPECT_EQ(engine::Camera::main(), &sideCam);

  // Cleared so that the list of errors can be compared whole: the bad index must log exactly this
  // one message.
  rt().console.Clear();
  manager.ChangeCameraToIndex(5);
  EXPECT_EQ(rt().console.Errors(), std::vector<std::string>{"Nie ma tego slotu"});
  // A negative index and an empty slot are refused as well, and the checks below show that the
  // side camera remains current after both.
  manager.ChangeCameraToIndex(-1);
  Press(engine::KeyCode::Alpha2);
  EXPECT_TRUE(rt().console.Contains("Nie ma przypietej kamery"));
  EXPECT_EQ(manager.currentIndex, 1);
  EXPECT_EQ(engine::Camera::main(), &sideCam);

  Press(engine::KeyCode::Alpha0);
  EXPECT_EQ(manager.currentIndex, 0);
  EXPECT_FALSE(side.activeSelf());
  EXPECT_EQ(engine::Camera::main(), &main);
}

// The area's red bot is missing from the scene's list, so the target found tells which of the two
// sources was used.
TEST_F(CameraTest, PathCameraFindsTheBotOfItsAreaOrOfTheScene) {
  game::BezierPath& path = MakeRectangleCourse();
  VehicleCameraFollow& follow = FollowCamera(path, Player({0, 0, 50}));
  auto& traps = engine::GameObject::Create("Areas").AddComponent<RecordingTraps>();
  BareCar sceneRed = MakeBareCar({0, 0, 30}, 0, false);
  BareCar sceneGreen = MakeBareCar({0, 0, 40}, 0, false);
  sceneGreen.car->botType = game::BotType::Bot2;
  traps.bots = {sceneRed.car, sceneGreen.car};
  BareCar areaRed = MakeBareCar({0, 0, 70}, 0, false);
  auto& area = engine::GameObject::Create("Area").AddComponent<game::Area>();
  area.trapType = game::TrapType::None;  // no trap of its own to start
  area.bot1 = areaRed.car;

  auto& cameraObject = engine::GameObject::Create("Path Camera");
  cameraObject.AddComponent<engine::Camera>();
  auto& pathCam = cameraObject.AddComponent<game::CameraFollowPath>();
  pathCam.cameraPath = &path;
  pathCam.trap = &area;
  pathCam.findRedBot = true;
  // The search happens one second after the start: nothing has changed at 0.9 s, and by 1.1 s the
  // target is set and the view has switched.
  rt().RunSeconds(0.9);
  EXPECT_FALSE(pathCam.target);
  EXPECT_TRUE(follow.gameObject().GetComponent<engine::Camera>()->enabled());
  rt().RunSeconds(0.2);
  EXPECT_EQ(pathCam.target.Get(), &areaRed.object->transform());
  EXPECT_EQ(engine::Camera::main(), cameraObject.GetComponent<engine::Camera>());

  cameraObject.SetActive(false);
  // The direct calls take the bot from the scene's list even though an area is set, and they wake
  // the inactive camera object at once.
  pathCam.SetTargetToGreenCar();
  EXPECT_TRUE(cameraObject.activeSelf());
  EXPECT_EQ(pathCam.target.Get(), &sceneGreen.object->transform());
  pathCam.SetTargetToRedCar();
  EXPECT_EQ(pathCam.target.Get(), &sceneRed.object->transform());

  // Without an area the scene's bot of the colour is followed; an area with no bot of the colour gives
  // no target at all (the camera then holds still).
  struct Case {
    bool withArea, red;
    engine::Transform* expected;
  };
  // The area has only its red bot, so asking it for green must give null and not fall back to the
  // scene's green one.
  const Case cases[] = {{false, true, &sceneRed.object->transform()},
                        {false, false, &sceneGreen.object->transform()},
                        {true, false, nullptr}};
  for (const Case& c : cases) {
    pathCam.trap.Reset();
    if (c.withArea) pathCam.trap = &area;
    pathCam.findRedBot = c.red, pathCam.findGreenBot = !c.red;
    pathCam.target.Reset();
    // Switching the object off and on starts the one-second wait again, so each case makes its own
    // search.
    cameraObject.SetActive(false);
    cameraObject.SetActive(true);
    rt().RunSeconds(1.1);
    EXPECT_EQ(pathCam.target.Get(), c.expected) << c.withArea << c.red;
  }
}

// Uses the real camera in place of the recording one, to prove that the area's calls reach the
// targets and that the current offsets then follow.
TEST_F(CameraTest, AnAreaMovesTheRealFollowCameraWhileThePlayerIsInside) {
  game::BezierPath& path = MakeRectangleCourse();
  VehicleCameraFollow& follow = FollowCamera(path, Player({0, 0, 50}));
  auto& area = engine::GameObject::Create("Area").AddComponent<game::Area>();
  area.trapType = game::TrapType::None;
  area.changeCameraOffset = true;
  area.backCamera = 32, area.upCamera = 9, area.rightCamera = -3;
  rt().Frames(2);
  ASSERT_EQ(game::FollowCamera::Instance(), &follow);

  area.OnTrapEnter();
  EXPECT_EQ(follow.backCamera, 32);
  EXPECT_EQ(follow.upCamera, 9);
  EXPECT_EQ(follow.rightCamera, -3);
  // The largest gap, 12 units from 20 to 32, halved thirty times is about 0.00000001, far below
  // the tolerance.
  rt().Frames(30);  // half the gap per frame: the current offsets arrive
  EXPECT_NEAR(follow._backCamera, 32, 1e-3f);
  EXPECT_NEAR(follow._upCamera, 9, 1e-3f);
  EXPECT_NEAR(follow._rightCamera, -3, 1e-3f);

  area.OnTrapExit();
  EXPECT_EQ(follow.backCamera, 20);
  EXPECT_EQ(follow.upCamera, 5);
  EXPECT_EQ(follow.rightCamera, 0);

  area.changeCameraOffset = false;  // an area without the flag leaves the camera alone
  area.OnTrapEnter();
  EXPECT_EQ(follow.backCamera, 20);
}

// The target at (10, 0, 10) is turned 90 degrees and so faces +x. Eight behind and three up puts
// the chase camera at (2, 3, 10), from where the target lies in direction (8, -3, 0).
TEST_F(CameraTest, ChaseAndLookAtCamerasSettleOnTheirTarget) {
  auto& target = engine::GameObject::Create(engine::GameObjectDef{
      .name = "Player", .localPosition = {10, 0, 10}, .localRotation = engine::Euler(0, 90, 0)});
  target.SetTag("Player");
  auto& chase =
      engine::GameObject::Create(engine::GameObjectDef{.name = "Chase", .localPosition = {0, 20, 0}})
          .AddComponent<game::CameraFollow>();
  chase.forward = -8, chase.up = 3;
  chase.SetTargetToPlayer();
  auto& look =
      engine::GameObject::Create(engine::GameObjectDef{.name = "Look", .localPosition = {10, 0, -10}})
          .AddComponent<game::CameraLookAt>();
  look.SetTargetToPlayer();
  rt().Frames(1);
  // A share of 1.5 turns the look-at camera fully in one frame.
  ExpectNear(look.transform().forward(), {0, 0, 1}, 1e-4f);
  // The chase camera eases towards its place, so it gets eight seconds and looser tolerances than
  // the look-at camera.
  rt().RunSeconds(8);
  // Facing +x, eight behind is -x.
  ExpectNear(chase.transform().position(), {2, 3, 10}, 0.05f);
  ExpectNear(chase.transform().forward(), engine::Normalized(Vector3{8, -3, 0}), 0.01f);
}

}  // namespace
}  // namespace game_test
