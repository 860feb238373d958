// The shipped scene's three levels: each level's win and lose scripts, the level loader switching from
// one level object to the next behind the fader, and how the first level is seen and heard.
#include "GameTestScene.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UI.h"
#include "game/audio/AudioManager.h"
#include "game/audio/SoundController.h"
#include "game/camera/CameraManager.h"
#include "game/camera/VehicleCameraFollow.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/course/Area.h"
#include "game/course/AreaManager.h"
#include "game/course/BezierPath.h"
#include "game/flow/HUDManager.h"
#include "game/flow/LevelLoader.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace game_test {
namespace {

// Plays the shipped scene from a chosen level and checks its outcome, its level switching, its
// cameras and its sound. Load comes first in a test that uses the scene, since it sets the loader
// that LevelObject and InLevel read; it can also start an input script that then drives the car
// while the test advances frames. Tests that need a second start replace world_ and call Load
// again, which renews the loader pointer. The managers are looked up through their Instance
// methods, because switching levels changes which objects these return.
class LevelSet : public GameTest {
 protected:
  // Loads the shipped scene at level `number` (from 1) with an input script.
  void Load(int number, const std::string& script = "") {
    // The level, counted from 0 here, must be requested before the scene loads. The request is put
    // back to 0 before the result is checked, so even a failed load does not pass it on to the
    // next one.
    game::LevelLoader::RequestStartLevel(number - 1);
    const auto result = engine::SceneManager::LoadSceneNow("first");
    game::LevelLoader::RequestStartLevel(0);
    ASSERT_TRUE(result.ok) << result.Describe();
    if (!script.empty()) {
      std::vector<std::string> errors;
      auto input = engine::InputScript::Load(rt().dataDir() / "inputs" / script, errors);
      ASSERT_TRUE(input) << errors.front();
      // Playback is set up before any frame of the loaded scene runs, so the script's times count
      // from the start of the level.
      rt()->GetSystem<engine::InputSystem>()->Play(*input);
    }
    loader = game::LevelLoader::Instance();
    ASSERT_TRUE(loader);
    ASSERT_EQ(loader->levels.size(), 3u);
  }
  // Looked up on each call and not kept, because the instance is a different object after a level
  // switch.
  game::LevelManager* Level() { return game::LevelManager::Instance(); }
  engine::GameObject& LevelObject(int index) { return loader->levels[std::size_t(index)]->gameObject(); }
  // Climbs from the component's own transform to the root, so a component sitting on the level
  // object itself also counts as inside it.
  bool InLevel(const engine::Component& c, int index) {
    for (const engine::Transform* t = &c.transform(); t; t = t->parent())
      if (t == loader->levels[std::size_t(index)].Get()) return true;
    return false;
  }
  game::LevelLoader* loader = nullptr;
};

// The level is counted from 1, as Load expects, while the loader's currentLvlID counts from 0.
struct ScriptCase {
  int level;
  const char* script;
  game::EndReason expected;
};

// Every script gets a new world, so no damage, counter or trap state carries over from the run
// before.
TEST_F(LevelSet, EachLevelsScriptsWinAndLoseWithinAMinute) {
  const ScriptCase cases[] = {
      {1, "level1-win.txt", game::EndReason::Win},
      {1, "level1-lose.txt", game::EndReason::DestroyedByObstacle},
      {2, "level2-win.txt", game::EndReason::Win},
      {2, "level2-lose.txt", game::EndReason::DestroyedByObstacle},
      {3, "level3-win.txt", game::EndReason::Win},
      {3, "level3-lose.txt", game::EndReason::DestroyedByObstacle},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.script);
    world_.reset();
    world_ = std::make_unique<GameWorld>();
    Load(c.level, c.script);
    ASSERT_EQ(loader->currentLvlID, c.level - 1);
    game::LevelManager* level = Level();
    ASSERT_TRUE(level && InLevel(*level, c.level - 1));
    // Advances a second at a time and stops at the first recorded result, so the 60 s is only an
    // upper limit for a script that never ends the level.
    for (int s = 0; s < 60 && !level->lastResult; ++s) rt().RunSeconds(1);
    ASSERT_TRUE(level->lastResult) << "no end within 60 s";
    EXPECT_EQ(*level->lastResult, c.expected);
    EXPECT_FALSE(rt().console.HasErrors()) << rt().console.Errors().front();
  }
}

// Follows the switch from the click on the win panel until the second level's car is driving,
// checking that the managers, bots and player state all belong to the new level.
TEST_F(LevelSet, TheWinPanelsNextButtonStartsTheNextLevelAfresh) {
  Load(1);
  rt().RunSeconds(1);
  game::LevelManager* first = Level();
  game::AreaManager* firstAreas = game::AreaManager::Instance();
  ASSERT_TRUE(first && firstAreas && InLevel(*first, 0));
  Vehicle* player = first->playerVehicle.Get();
  player->TakeDamage(40, player->transform().position());  // the next level must not inherit this
  game::HUDManager* hud = game::HUDManager::Instance();
  hud->OpenPanel(game::PanelsType::Win);
  auto* offer = hud->VisiblePanel()->gameObject().GetComponent<game::NextLevelButton>();
  ASSERT_TRUE(offer && offer->button);
  ASSERT_TRUE(offer->button->Click()) << "level 1 has a next level: its button shows";
  // Short enough for the switch to be still under way, so the second click arrives while the
  // loader is busy.
  rt().RunSeconds(0.3);
  ASSERT_TRUE(offer->button->Click()) << "a second click while the fader comes up";
  EXPECT_TRUE(loader->Switching());

  // About 1.2 s after the first click the switch is complete. The index went from 0 to 1; had the
  // second click counted as well, it would be 2.
  rt().RunSeconds(0.9);
  EXPECT_EQ(loader->currentLvlID, 1) << "the second click skipped no level";
  EXPECT_FALSE(loader->Switching());
  EXPECT_FALSE(LevelObject(0).activeInHierarchy());
  EXPECT_TRUE(LevelObject(1).activeInHierarchy());
  game::LevelManager* second = Level();
  ASSERT_TRUE(second && second != first && InLevel(*second, 1));
  game::AreaManager* secondAreas = game::AreaManager::Instance();
  ASSERT_TRUE(secondAreas && secondAreas != firstAreas && InLevel(*secondAreas, 1));
  EXPECT_EQ(secondAreas->botVehicles.size(), 2u) << "the first level's bots went with it";
  // The first level's objects are switched off and not destroyed, which is why its area manager
  // can still be read here.
  for (const auto& bot : firstAreas->botVehicles) EXPECT_FALSE(bot->gameObject().activeInHierarchy());
  EXPECT_EQ(player->spline->path.Get(), second->playerPath.Get()) << "the car follows the new course";
  EXPECT_EQ(player->hp, 100);
  EXPECT_EQ(hud->VisiblePanel(), nullptr);
  const engine::Vector3 spawn = second->playerSpawn->position();
  // The limit is loose because the car may have moved a little since it was placed on the spawn
  // point.
  EXPECT_LT(engine::Distance(player->transform().position(), spawn), 6.f);

  rt().RunSeconds(4);
  EXPECT_TRUE(player->Drive);
  EXPECT_GT(player->speed, 20) << "the new level's start ran";
  EXPECT_FALSE(rt().console.HasErrors()) << rt().console.Errors().front();
}

// On the last level the button still exists on the win panel but its object is inactive, so the
// test checks activeSelf and does not expect a missing button.
TEST_F(LevelSet, TheLastLevelOffersNoNextLevelAndAStartPastTheListIsIgnored) {
  Load(3);
  EXPECT_FALSE(LevelObject(0).activeInHierarchy());
  EXPECT_TRUE(LevelObject(2).activeInHierarchy());
  rt().RunSeconds(1);
  game::HUDManager* hud = game::HUDManager::Instance();
  hud->OpenPanel(game::PanelsType::Win);
  auto* offer = hud->VisiblePanel()->gameObject().GetComponent<game::NextLevelButton>();
  ASSERT_TRUE(offer && offer->button);
  EXPECT_FALSE(offer->button->gameObject().activeSelf());
  EXPECT_FALSE(loader->HasNextLevel());

  world_.reset();
  world_ = std::make_unique<GameWorld>();
  // Level 4 asks for index 3, while the list of three ends at index 2, so the loader stays with
  // the first level.
  Load(4);
  EXPECT_EQ(loader->currentLvlID, 0);
  EXPECT_TRUE(LevelObject(0).activeInHierarchy());
}

TEST_F(LevelSet, TheFirstLevelIsSeenThroughTheFollowCameraWithACrashShotAndTheSwitcher) {
  Load(1, "level1-win.txt");
  // The level hands its paths and player to the camera during its first frame, so they cannot be
  // compared earlier.
  rt().Frames(1);
  game::VehicleCameraFollow* follow = game::VehicleCameraFollow::Instance();
  ASSERT_TRUE(follow);
  EXPECT_EQ(follow->cameraPath.Get(), Level()->cameraPath.Get());
  EXPECT_EQ(follow->playerPath.Get(), Level()->playerPath.Get());
  ASSERT_TRUE(follow->player);
  auto* switcher = engine::GameObject::FindObjectOfType<game::CameraManager>();
  ASSERT_TRUE(switcher);
  ASSERT_EQ(switcher->cameraList.size(), 3u);
  for (const auto& camera : switcher->cameraList) EXPECT_TRUE(camera);

  // The crash trigger of the first area slows the game down as the bots arrive, then lets it go again.
  float slowest = 1;
  const Vector3 start = follow->transform().position();
  // 420 frames, or 14 s at 30 frames a second. The time scale is sampled on every frame because
  // the slowdown is over before the loop ends and only the minimum keeps a trace of it.
  for (int frame = 0; frame < 14 * 30; ++frame) {
    rt().Frames(1);
    slowest = std::min(slowest, engine::Time::timeScale());
  }
  EXPECT_NEAR(slowest, 0.2f, 1e-3f);
  EXPECT_GT(engine::Time::timeScale(), 0.9f);
  EXPECT_GT(engine::Distance(follow->transform().position(), start), 50) << "the camera rode along";

  // The switcher handles its cameras in different ways: camera 2 is turned on and off through its
  // game object, camera 0 through its enabled flag. Going there and back checks both directions.
  switcher->ChangeCameraToIndex(2);
  EXPECT_TRUE(switcher->cameraList[2]->gameObject().activeInHierarchy());
  EXPECT_FALSE(switcher->cameraList[0]->enabled());
  switcher->ChangeCameraToIndex(0);
  EXPECT_FALSE(switcher->cameraList[2]->gameObject().activeInHierarchy());
  EXPECT_TRUE(switcher->cameraList[0]->enabled());
}

TEST_F(LevelSet, RocksAreOutOfTheFollowCamerasSightUntilTheirTrapStartsAndItRidesClearOfTheArches) {
  // From where the follow camera rides (14 m back along its path, 7 m up, as in the rock areas) on the
  // 150 m before an area starts, every line to a waiting rock meets something else first.
  for (int number = 1; number <= 3; ++number) {
    SCOPED_TRACE("level " + std::to_string(number));
    world_.reset();
    world_ = std::make_unique<GameWorld>();
    Load(number);
    rt().Frames(2);
    game::LevelManager* level = Level();
    const game::BezierPath& course = *level->playerPath.Get();
    const game::BezierPath& cameraPath = *level->cameraPath.Get();
    int rocksChecked = 0;
    for (const auto& a : game::AreaManager::Instance()->areas) {
      const game::Area* area = a.Get();
      if (area->trapType != game::TrapType::Rocks) continue;
      // The area's start is turned into a distance along the course, so the player positions
      // before it can be stepped through by subtraction.
      const float start = course.GetClosestDistanceAlongPath(area->startPoint->position());
      for (const auto& rock : area->_rigidbodies) {
        ASSERT_TRUE(rock->isKinematic()) << "waiting, held still";
        ++rocksChecked;
        // From 150 m down to 0 in steps of 5 m makes 31 player positions, each with three lines of
        // sight, so 93 rays for every rock.
        for (float back = 150; back >= 0; back -= 5) {
          const Vector3 player = course.GetPointAtDistance(start - back);
          const float along = cameraPath.GetClosestDistanceAlongPath(player);
          const Vector3 eye = cameraPath.GetPointAtDistance(along - 14) + Vector3{0, 7, 0};
          // Aims at the rock's centre and at points 1 m below and above it, so a rock with only
          // its middle covered fails as well.
          for (const Vector3 lift : {Vector3{0, 0, 0}, Vector3{0, -1, 0}, Vector3{0, 1, 0}}) {
            const Vector3 target = rock->transform().position() + lift;
            engine::RaycastHit hit;
            // The ray ends at the target point. Hitting nothing on the way is a failure too, since
            // then nothing stands between the camera and the rock.
            ASSERT_TRUE(engine::Physics::Raycast(eye, engine::Normalized(target - eye), hit,
                                                 engine::Distance(eye, target)));
            ASSERT_NE(hit.rigidbody.Get(), rock.Get())
                << rock->gameObject().name() << " of " << area->gameObject().name() << " seen " << back
                << " m before the area starts";
          }
        }
      }
    }
    // Without this, a level in which no rocks were found would pass with the loops above never
    // entered.
    EXPECT_GE(rocksChecked, 8);
    // Nor does the camera ride through the arches anywhere on the lap.
    for (float d = 0; d < course.length(); d += 4) {
      const float along = cameraPath.GetClosestDistanceAlongPath(course.GetPointAtDistance(d));
      // With a radius of 1.5 m, the spheres at 6 m and 7 m together cover heights from 4.5 m to
      // 8.5 m above the camera path.
      for (const float up : {6.f, 7.f}) {
        const Vector3 eye = cameraPath.GetPointAtDistance(along - 14) + Vector3{0, up, 0};
        // The message below reads found[0], but it is only evaluated when the count is not 0, so
        // the slot is filled by then.
        std::array<engine::Collider*, 4> found{};
        ASSERT_EQ(engine::Physics::OverlapSphere(eye, 1.5f, found), 0)
            << "the camera of the course's metre " << d << " is inside " << found[0]->gameObject().name();
      }
    }
  }
}

// RMS of a stretch of the rendered mix, in seconds.
float Rms(const std::vector<float>& mix, int rate, double from, double to) {
  // Turns seconds into sample indices, with the end excluded and clamped to the mix. At a rate of
  // 1000, 0.1 to 0.4 s covers samples 100 to 399. A stretch that lies beyond the mix is empty and
  // gives 0 instead of a division by zero.
  const auto a = std::size_t(from * rate), b = std::min(mix.size(), std::size_t(to * rate));
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += double(mix[i]) * mix[i];
  return b > a ? float(std::sqrt(sum / double(b - a))) : 0.f;
}

TEST_F(LevelSet, TheFirstLevelIsHeardMusicEngineAndCrashes) {
  // Loopback renders the sound into memory instead of playing it, so the test can measure the mix.
  // The audio system is registered before the scene and its sources load.
  engine::RegisterAudio(rt().runtime(), {.output = engine::AudioSystemDef::Output::Loopback});
  auto* system = rt()->GetSystem<engine::AudioSystem>();
  ASSERT_TRUE(system && system->hasDevice()) << "OpenAL Soft's loopback device is missing";
  Load(1, "level1-lose.txt");
  rt().Frames(1);
  game::AudioManager* audio = game::AudioManager::Instance();
  ASSERT_TRUE(audio && !audio->sources.empty());
  engine::AudioSource* music = audio->sources[0].Get();
  ASSERT_TRUE(music && music->clip) << "the game track is loaded";
  EXPECT_TRUE(music->isPlaying());
  EXPECT_GT(music->volume, 0);

  Vehicle* player = Level()->playerVehicle.Get();
  auto* sounds = player->gameObject().GetComponentInChildren<game::SoundController>();
  ASSERT_TRUE(sounds && sounds->engineThrottleSource);
  const int bots = int(game::AreaManager::Instance()->botVehicles.size());
  int botsWithSound = 0;
  for (const auto& bot : game::AreaManager::Instance()->botVehicles)
    if (bot->gameObject().GetComponentInChildren<game::SoundController>()) ++botsWithSound;
  EXPECT_EQ(botsWithSound, bots);

  // Speed and engine pitch, frame by frame, and whether a crash sound played, over the first 14 s
  // (both bots ram the car in the first area).
  float slowPitch = 0, fastPitch = 0;
  bool crashHeard = false;
  for (int frame = 0; frame < 14 * 30; ++frame) {
    rt().Frames(1);
    engine::AudioSource* engineLoop = sounds->engineThrottleSource.Get();
    // Keeps the first pitch seen below speed 5, because later frames find slowPitch no longer 0.
    // The fast pitch is the highest seen above speed 50 and stays 0 if the car never gets there,
    // which makes the comparison after the loop fail.
    if (player->speed < 5 && slowPitch == 0) slowPitch = engineLoop->pitch;
    if (player->speed > 50) fastPitch = std::max(fastPitch, engineLoop->pitch);
    for (engine::AudioSource* crash : {sounds->crashHiSpeedSource.Get(), sounds->crashLowSpeedSource.Get()})
      if (crash && crash->isPlaying()) crashHeard = true;
  }
  EXPECT_GT(slowPitch, 0);
  EXPECT_GT(fastPitch, slowPitch + 0.3f) << "the engine's pitch follows the car's speed";
  EXPECT_TRUE(crashHeard);

  const std::vector<float>& mix = system->rendered();
  const int rate = system->outputRate();
  // Makes sure that the stretches measured below, the latest ending at 7 s, lie fully inside the
  // mix.
  ASSERT_GT(mix.size(), std::size_t(12 * rate));
  // The stretch ends at 0.4 s, before the half-second start wait is over, so the car is not yet
  // driving. It then serves as the quiet reference for the stretch from 4 to 7 s.
  EXPECT_GT(Rms(mix, rate, 0.1, 0.4), 0.005f) << "music before the engine starts";
  EXPECT_GT(Rms(mix, rate, 4, 7), Rms(mix, rate, 0.1, 0.4)) << "the engine adds to the music at speed";
}

}  // namespace
}  // namespace game_test
