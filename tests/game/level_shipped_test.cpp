// The shipped level with its traps: the crash panel after the loss opens on game time, and its restart
// button brings back the car, the bots and the traps; its HUD bar follows the player's hit points.
#include "GameTestScene.h"

#include "engine/core/Scene.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/OverlayLayout.h"
#include "engine/ui/UI.h"
#include "engine/ui/UIPointer.h"
#include "game/audio/AudioManager.h"
#include "game/audio/SoundController.h"
#include "game/camera/VehicleCameraFollow.h"
#include "game/course/Area.h"
#include "game/course/AreaManager.h"
#include "game/flow/HUDManager.h"
#include "game/flow/DamageNumber.h"
#include "game/flow/SpawnManager.h"
#include "game/vehicle/Destroyable.h"

#include <algorithm>
#include <cmath>
#include <string>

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
  std::string BarLabel() { return hud->playerHPSlider->label->text; }
  engine::Color BarColor() { return hud->playerHPSlider->image->color; }
  game::LevelManager* level = nullptr;
  game::HUDManager* hud = nullptr;
  game::AreaManager* areas = nullptr;
};

TEST_F(ShippedLevel, TheCrashPanelsRestartButtonBringsEverythingBack) {
  LoadWith("level1-lose.txt");
  rt().RunSeconds(11);  // past the head-on hit of the first area (slowed by the crash camera)
  Vehicle* player = level->playerVehicle.Get();
  EXPECT_LT(player->hp, 100);
  EXPECT_FLOAT_EQ(BarFill(), player->hp / 100);
  EXPECT_EQ(BarLabel(), "HP " + std::to_string(std::lround(player->hp)));
  EXPECT_EQ(BarColor(), game::ImageSlider::FillColor(player->hp / 100));
  RunUntilTheEnd(60);
  EXPECT_EQ(*level->lastResult, game::EndReason::DestroyedByObstacle);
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
  EXPECT_EQ(BarLabel(), "HP 100");
  EXPECT_EQ(BarColor(), game::ImageSlider::FillColor(1));
  ASSERT_FALSE(areas->botVehicles.empty());
  for (const auto& bot : areas->botVehicles) EXPECT_EQ(bot->hp, 100) << bot->gameObject().name();
  ASSERT_FALSE(areas->areas.empty());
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
  LoadWith("level1-win.txt");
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
  LoadWith("level1-win.txt");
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

  // The level manager gave the follow camera the player and both paths.
  EXPECT_EQ(follow->player.Get(), level->playerVehicle->spline.Get());
  EXPECT_EQ(follow->cameraPath.Get(), level->cameraPath.Get());
  EXPECT_EQ(follow->playerPath.Get(), level->playerPath.Get());

  // A repair crate by the road plays its sound through the level's audio manager.
  game::AudioManager* audio = game::AudioManager::Instance();
  auto playing = [audio] {
    int n = 0;
    for (std::size_t i = 1; i < audio->sources.size(); ++i) n += audio->sources[i]->isPlaying();
    return n;
  };
  REDudazuzOridare::Destroyable* crate = nullptr;
  for (auto* d : engine::GameObject::FindObjectsOfType<REDudazuzOridare::Destroyable>())
    if (d->isEnabled && d->sound != game::Sound::None) crate = d;
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(playing(), 0);
  auto& visitor = engine::GameObject::Create(engine::GameObjectDef{.name = "Visitor", .tag = "Player"});
  visitor.AddComponent<engine::Rigidbody>().SetIsKinematic(true);
  crate->OnTriggerEnter(visitor.AddComponent<engine::BoxCollider>());
  EXPECT_EQ(playing(), 1);
  engine::DestroyImmediate(visitor);

  int framesInOffsetArea = 0;
  std::size_t mostDamageNumbers = 0;
  bool leftOffsetArea = false;
  const game::Area* previous = nullptr;
  for (int frame = 0; frame < 60 * 30 && !leftOffsetArea; ++frame) {
    rt().Frames(1);
    mostDamageNumbers = std::max(mostDamageNumbers, engine::GameObject::FindObjectsOfType<game::DamageNumber>().size());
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
  EXPECT_GT(mostDamageNumbers, 0u) << "the cars' hits showed no damage numbers";
}

// A full bar reads as healthy: green, then yellow at half, red only as it runs out.
TEST(HitPointBar, ItsColourGoesFromGreenThroughYellowToRed) {
  struct Case {
    float fraction;
    const char* what;
  };
  for (const Case& c : {Case{1, "green"}, Case{0.5f, "yellow"}, Case{0.05f, "red"}, Case{-1, "red"}}) {
    SCOPED_TRACE(c.fraction);
    const engine::Color k = game::ImageSlider::FillColor(c.fraction);
    const std::string what = c.what;
    if (what == "green") {
      EXPECT_GT(k.g, k.r + 0.4f);
    } else if (what == "yellow") {
      EXPECT_TRUE(k.r > 0.8f && k.g > 0.7f && k.b < 0.5f);
    } else {
      EXPECT_GT(k.r, k.g + 0.5f);
    }
  }
  // No jumps on the way down.
  for (int i = 1; i <= 100; ++i) {
    const engine::Color a = game::ImageSlider::FillColor((i - 1) / 100.0f);
    const engine::Color b = game::ImageSlider::FillColor(i / 100.0f);
    EXPECT_LT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 0.05f) << i;
  }
}

// At a phone's portrait size and at a landscape size, nothing the player watches covers the hit-point
// bar: the help box, the on-screen stick and the bar are apart, and the bar's label sits on the bar.
TEST_F(ShippedLevel, NothingCoversTheHudInPortraitOrLandscape) {
  LoadWith("level1-win.txt");
  rt().Frames(2);
  const engine::GameObject& barObject = hud->playerHPSlider->gameObject();
  const engine::GameObject& labelObject = hud->playerHPSlider->label->gameObject();
  struct Size {
    float width, height;
  };
  for (const Size s : {Size{360, 640}, Size{1280, 720}}) {
    SCOPED_TRACE(std::to_string(int(s.width)) + "x" + std::to_string(int(s.height)));
    const engine::ScreenRect bar = engine::ResolveScreenRect(barObject, s.width, s.height);
    const engine::ScreenRect label = engine::ResolveScreenRect(labelObject, s.width, s.height);
    EXPECT_TRUE(bar.x >= 0 && bar.y >= 0 && bar.x + bar.width <= s.width && bar.y + bar.height <= s.height);
    EXPECT_TRUE(bar.Contains({label.x, label.y}) && bar.Contains({label.x + label.width, label.y + label.height}));
    EXPECT_GE(bar.height, 24) << "a bar a thumb can see";
    const std::vector<engine::ScreenRect> hudRects = engine::HudRects(s.width, s.height);
    // The help box as the window draws it: two lines of the longest help text (a generous width).
    const float size = std::clamp(s.height * 0.026f, 11.0f, 20.0f);
    const float boxWidth = 0.55f * size * 54 + size;  // the keyboard help line has 53 characters
    const float boxHeight = size * 2 + size * 1.25f * 2;
    const engine::ScreenRect help =
        engine::PlaceHelpBox(s.width, s.height, boxWidth, boxHeight, size * 0.5f, hudRects);
    EXPECT_GE(help.y, 0);
    for (const engine::ScreenRect& r : hudRects) EXPECT_FALSE(engine::Overlaps(help, r));
    engine::VirtualJoystickPad pad;
    pad.Layout(s.width, s.height);
    const engine::ScreenRect stick{pad.centre.x - pad.radius, pad.centre.y - pad.radius, 2 * pad.radius,
                                   2 * pad.radius};
    EXPECT_FALSE(engine::Overlaps(stick, bar));
    EXPECT_FALSE(engine::Overlaps(stick, help));
  }
}

}  // namespace
}  // namespace game_test
