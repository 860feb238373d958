// The shipped level with its traps: the crash panel after the loss opens on game time, and its restart
// button brings back the car, the bots and the traps; its HUD bar follows the player's hit points.
#include "GameTestScene.h"

#include "engine/core/Scene.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UI.h"
#include "game/course/Area.h"
#include "game/course/AreaManager.h"
#include "game/flow/HUDManager.h"

namespace game_test {
namespace {

// Plays recorded input scripts against the scene "first" and checks what a lost and a won run
// leave behind. LoadWith loads the scene, starts the script and caches the three managers, so it
// has to come before anything that uses them. RunUntilTheEnd then steps game time until lastResult
// is set, and the tests read the panels, the bar and the areas from that moment on.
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
    // The result is tested before each one-second step, so the loop can stop up to a second after
    // the real end. The two-second panel delay leaves room for that.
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
  // Hit points run to 100 and the fill to 1, so 40 points would show as 0.4.
  EXPECT_FLOAT_EQ(BarFill(), player->hp / 100);
  RunUntilTheEnd(60);
  EXPECT_EQ(*level->lastResult, game::EndReason::DestroyedByCar);
  EXPECT_FLOAT_EQ(BarFill(), 0);
  EXPECT_EQ(hud->VisiblePanel(), nullptr) << "the crash panel waits two seconds";
  rt().RunSeconds(2.1);
  game::Panel* crash = hud->VisiblePanel();
  ASSERT_NE(crash, nullptr);
  EXPECT_EQ(crash->panelType, game::PanelsType::Crash);

  // No frame runs between the click and the checks up to the first area's bots, so the restart has
  // to reset them within the click itself.
  ASSERT_TRUE(crash->button->Click());
  EXPECT_EQ(hud->VisiblePanel(), nullptr);
  EXPECT_EQ(player->hp, 100);
  EXPECT_FLOAT_EQ(BarFill(), 1);
  // An empty list would let the loop below pass without checking anything.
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
  LoadWith("win.txt");
  RunUntilTheEnd(60);
  EXPECT_EQ(*level->lastResult, game::EndReason::Win);
  EXPECT_EQ(level->playerVehicle->hp, 100);
  rt().RunSeconds(2.1);
  ASSERT_NE(hud->VisiblePanel(), nullptr);
  EXPECT_EQ(hud->VisiblePanel()->panelType, game::PanelsType::Win);
  // The whole list is compared, so an extra, missing or reordered event fails too.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"level_start", "WIN", "level_end"}));
}

}  // namespace
}  // namespace game_test
