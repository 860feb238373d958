// The shipped level with its traps: the crash panel after the loss opens on game time, and its restart
// button brings back the car, the bots and the traps; its HUD bar follows the player's hit points.
#include "GameTestScene.h"

#include "engine/core/Scene.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UI.h"
#include "game/course/Area.h"
#include "game/course/AreaManager.h"
#include "game/audio/AudioManager.h"
#include "game/audio/SoundController.h"
#include "game/camera/VehicleCameraFollow.h"
#include "game/flow/HUDManager.h"
#include "game/flow/SpawnManager.h"

namespace game_test {
namespace {

class ShippedLevel : public GameTest {
 protected:
  void LoadWith(const char* script) {
    const auto result = engine::SceneManager::LoadSceneNow("first");
    ASSERT_TRUE(result.ok) << result.Describe();
    std::vector<std::string> errors;
    auto input = engine::InputScript::Load(rt().dataDir() / "inputs" / script, errors);
    ASSERT_TRUE(input) << errors.front();
    rt()->GetSystem<engine::InputSystem>()->Play(*input);
    level = game::LevelManager::Instance();
    hud = game::HUDManager::Instance();
    areas = game::AreaManager::Instance();
    ASSERT_TRUE(level && hud && areas);
  }
  // Runs whole seconds until the level has ended (at most `limit` seconds).
  void RunUntilTheEnd(int limit) {
    for (int s = 0; s < limit && !level->lastResult; ++s) rt().RunSeconds(1);
    ASSERT_TRUE(level->lastResult) << "no end within " << limit << " s";
  }
  float BarFill() { return hud->playerHPSlider->image->fillAmount; }
  game::LevelManager* level = nullptr;
  game::HUDManager* hud = nullptr;
  game::AreaManager* areas = nullptr;
};

TEST_F(ShippedLevel, TheCrashPanelsRestartButtonBringsEverythingBack) {
  LoadWith("lose.txt");
  rt().RunSeconds(8);
  Vehicle* player = level->playerVehicle.Get();
  EXPECT_LT(player->hp, 100);
  EXPECT_FLOAT_EQ(BarFill(), player->hp / 100);
  RunUntilTheEnd(60);
  EXPECT_EQ(*level->lastResult, game::EndReason::DestroyedByCar);
  EXPECT_FLOAT_EQ(BarFill(), 0);
  EXPECT_EQ(hud->VisiblePanel(), nullptr) << "the crash panel waits two seconds";
  rt().RunSeconds(2.1);
  game::Panel* crash = hud->VisiblePanel();
  ASSERT_NE(crash, nullptr);
  EXPECT_EQ(crash->panelType, game::PanelsType::Crash);

  ASSERT_TRUE(crash->button->Click());
  EXPECT_EQ(hud->VisiblePanel(), nullptr);
  EXPECT_EQ(player->hp, 100);
  EXPECT_FLOAT_EQ(BarFill(), 1);
  for (const auto& bot : areas->botVehicles) EXPECT_EQ(bot->hp, 100) << bot->gameObject().name();
  for (const auto& area : areas->areas)
    EXPECT_TRUE(area->gameObject().activeSelf()) << area->gameObject().name();
  game::Area* first = areas->areas.front().Get();
  EXPECT_EQ(first->bot1.Get(), areas->redBot.Get()) << "the bots wait in the first area ahead again";
  EXPECT_EQ(first->bot2.Get(), areas->greenBot.Get());
  rt().RunSeconds(0.6);
  EXPECT_TRUE(player->Drive);
  EXPECT_FALSE(rt().console.HasErrors()) << rt().console.Errors().front();
}

TEST_F(ShippedLevel, TheWinPanelOpensTwoSecondsAfterTheLastBot) {
  LoadWith("win.txt");
  RunUntilTheEnd(60);
  EXPECT_EQ(*level->lastResult, game::EndReason::Win);
  EXPECT_EQ(level->playerVehicle->hp, 100);
  rt().RunSeconds(2.1);
  ASSERT_NE(hud->VisiblePanel(), nullptr);
  EXPECT_EQ(hud->VisiblePanel()->panelType, game::PanelsType::Win);
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"level_start", "WIN", "level_end"}));
}

// What one part of the game asks of another is answered by the real component of the shipped level, and
// an area that moves the camera really moves the follow camera while the player is inside it.
TEST_F(ShippedLevel, EverySeamIsAnsweredByTheRealComponent) {
  LoadWith("win.txt");
  rt().Frames(2);
  EXPECT_EQ(game::HudPanels::Instance(), static_cast<game::HudPanels*>(hud));
  EXPECT_EQ(game::TrapDirector::Instance(), static_cast<game::TrapDirector*>(areas));
  auto* follow = game::VehicleCameraFollow::Instance();
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(game::FollowCamera::Instance(), static_cast<game::FollowCamera*>(follow));
  ASSERT_NE(game::SpawnManager::Instance(), nullptr);
  EXPECT_EQ(game::DamageNumbers::Instance(), static_cast<game::DamageNumbers*>(game::SpawnManager::Instance()));
  ASSERT_NE(game::AudioManager::Instance(), nullptr);
  EXPECT_EQ(game::GameAudio::Instance(), static_cast<game::GameAudio*>(game::AudioManager::Instance()));
  std::vector<Vehicle*> cars{level->playerVehicle.Get()};
  for (const auto& bot : areas->botVehicles) cars.push_back(bot.Get());
  for (Vehicle* car : cars) {
    ASSERT_NE(car, nullptr);
    EXPECT_NE(dynamic_cast<game::SoundController*>(car->soundController.Get()), nullptr) << car->gameObject().name();
  }

  int framesInOffsetArea = 0;
  bool leftOffsetArea = false;
  const game::Area* previous = nullptr;
  for (int frame = 0; frame < 60 * 30 && !leftOffsetArea; ++frame) {
    rt().Frames(1);
    const game::Area* inside = areas->playerArea.Get();
    if (inside && inside->changeCameraOffset) {
      ++framesInOffsetArea;
      EXPECT_EQ(follow->backCamera, inside->backCamera) << inside->gameObject().name();
      EXPECT_EQ(follow->upCamera, inside->upCamera);
      EXPECT_EQ(follow->rightCamera, inside->rightCamera);
    } else if (previous && previous->changeCameraOffset) {
      leftOffsetArea = true;
      EXPECT_EQ(follow->backCamera, follow->init_backCamera);
      EXPECT_EQ(follow->upCamera, follow->init_upCamera);
      EXPECT_EQ(follow->rightCamera, follow->init_camera);
    }
    previous = inside;
  }
  EXPECT_GT(framesInOffsetArea, 0) << "the run never entered an area that moves the camera";
  EXPECT_TRUE(leftOffsetArea);
}

}  // namespace
}  // namespace game_test
