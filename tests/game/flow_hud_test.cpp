// The HUD model: panels by type, delayed panels on game time, the hit-point bar, the buttons and their
// wiring, the fader and level loader, and the spawn manager's damage numbers and bots.
#include "GameTestScene.h"

#include "engine/ui/UI.h"
#include "game/flow/DamageNumber.h"
#include "game/flow/HUDManager.h"
#include "game/flow/LevelLoader.h"
#include "game/flow/SpawnManager.h"

namespace game_test {
namespace {

using game::HUDManager;
using game::Panel;
using game::PanelsType;

// Tests the HUD and the level flow around it: panels, buttons, the fader with its level loader,
// damage numbers and spawned bots. The Hud fixture collects panels first, and MakeHud hands that
// list to a HUDManager that wakes only when filled. Tests then click buttons or call methods, let
// game time run and check which objects are active, what colour they have and what the console
// says. RecordingAudio makes itself the scene's audio service when it wakes, withdraws when
// destroyed and logs the sounds asked for.
class RecordingAudio : public engine::Component, public game::GameAudio {
 public:
  std::vector<game::Sound> played;
  void Awake() override { game::SceneSeam<game::GameAudio>::Set(this); }
  void OnDestroy() override { game::SceneSeam<game::GameAudio>::ClearIf(this); }
  void Play(game::Sound s) override { played.push_back(s); }
  void Play(game::Sound s, float, bool) override { played.push_back(s); }
};

class Hud : public GameTest {
 protected:
  // Has to be called before MakeHud, which copies hudPanels into the manager; a panel added later
  // would be unknown to it.
  Panel& AddPanel(PanelsType type, const std::string& name) {
    auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = name, .parent = &canvas->transform()});
    Panel& p = o.AddComponent<Panel>();
    p.panelType = type;
    hudPanels.emplace_back(&p);
    return p;
  }
  engine::Button& AddButton(const std::string& name) {
    auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = name, .parent = &canvas->transform()});
    return o.AddComponent<engine::Button>();
  }
  // The HUD wires its buttons when it wakes, so it comes last, on an object woken once it is filled.
  HUDManager& MakeHud(const std::function<void(HUDManager&)>& fill = {}) {
    auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = "HUD", .active = false});
    HUDManager& h = o.AddComponent<HUDManager>();
    h.panelsList = hudPanels;
    if (fill) fill(h);
    o.SetActive(true);
    return h;
  }
  // Gives the name of the open panel, or an empty string when none is open, so that both cases
  // compare as plain strings.
  std::string Visible(HUDManager& h) {
    Panel* p = h.VisiblePanel();
    return p ? p->gameObject().name() : "";
  }
  // Created while the fixture is constructed, before SetUp, so GameTest must have a scene ready by
  // the end of its own constructor.
  engine::GameObject* canvas = &engine::GameObject::Create("Canvas");
  std::vector<engine::WeakRef<Panel>> hudPanels;
};

TEST_F(Hud, OpenPanelShowsTheLastPanelOfTheTypeAndHidesEveryOther) {
  // Two Win panels with another type between them: opening Win has to pick the later one and still
  // hide the first.
  AddPanel(PanelsType::Win, "Win A");
  AddPanel(PanelsType::Crash, "Crash");
  AddPanel(PanelsType::Win, "Win B");
  HUDManager& hud = MakeHud();
  hud.OpenPanel(PanelsType::Crash);
  EXPECT_EQ(Visible(hud), "Crash");
  hud.OpenPanel(PanelsType::Win);
  EXPECT_EQ(Visible(hud), "Win B");
  EXPECT_FALSE(hudPanels[0]->gameObject().activeSelf());
  EXPECT_FALSE(hudPanels[1]->gameObject().activeSelf());
  // No panel of the type: everything hides and the panel found last time opens again.
  hud.OpenPanel(PanelsType::Start);
  EXPECT_EQ(Visible(hud), "Win B");
  hud.CloseAllPanels();
  EXPECT_EQ(Visible(hud), "");
  EXPECT_EQ(game::HudPanels::Instance(), &hud);
}

TEST_F(Hud, ADelayedPanelOpensAfterItsGameTimeEvenWhenPanelsWereClosedMeanwhile) {
  AddPanel(PanelsType::Crash, "Crash");
  AddPanel(PanelsType::Win, "Win");
  HUDManager& hud = MakeHud();
  hud.OpenPanelWithDelay(PanelsType::Crash, 2);
  rt().RunSeconds(1);
  hud.CloseAllPanels();
  EXPECT_EQ(Visible(hud), "");
  engine::Time::SetTimeScale(0);  // a paused game holds the wait
  rt().RunSeconds(3);
  EXPECT_EQ(Visible(hud), "");
  engine::Time::SetTimeScale(1);
  // Of the two seconds, one passed before the pause and the three paused ones count for nothing.
  // This brings the wait to 1.9, and the step after it to 2.1.
  rt().RunSeconds(0.9);
  EXPECT_EQ(Visible(hud), "");
  rt().RunSeconds(0.2);
  EXPECT_EQ(Visible(hud), "Crash");
}

TEST_F(Hud, TheBarFillsWithHitPointsOverAHundred) {
  auto& barObject = engine::GameObject::Create("HP");
  auto& image = barObject.AddComponent<engine::Image>();
  image.filled = true;
  auto& bar = barObject.AddComponent<game::ImageSlider>();
  bar.image = &image;
  HUDManager& hud = MakeHud([&](HUDManager& h) { h.playerHPSlider = &bar; });
  // Hit points are divided by 100, so 37.5 fills 0.375 of the bar.
  hud.SetHP(37.5f);
  EXPECT_FLOAT_EQ(image.fillAmount, 0.375f);
  hud.SetHP(0);
  EXPECT_FLOAT_EQ(image.fillAmount, 0);
  hud.SetHP(100);
  EXPECT_FLOAT_EQ(image.fillAmount, 1);
}

TEST_F(Hud, ButtonsStartRestartAndClickWithASoundUntilTheHudIsGone) {
  auto& audio = engine::GameObject::Create("Audio").AddComponent<RecordingAudio>();
  Panel& crash = AddPanel(PanelsType::Crash, "Crash");
  engine::Button& start = AddButton("Start");
  engine::Button& restart = AddButton("Restart");
  engine::Button& sounding = AddButton("Sounding");
  auto player = MakeBareCar({0, 0, 0}, 0, true);
  auto& level = engine::GameObject::Create("LevelManager").AddComponent<game::LevelManager>();
  level.playerVehicle = player.car;
  auto& gm = engine::GameObject::Create("GameManager").AddComponent<game::GameManager>();
  gm.showPanelOnStart = true;
  HUDManager& hud = MakeHud([&](HUDManager& h) {
    // Restart is in both lists, so a click on it restarts and sounds. Start is not in buttonsList
    // and its click stays silent, which is why one sound is expected after both clicks.
    h.startButton = &start;
    h.restartButtonsList = {&restart};
    h.buttonsList = {&restart, &sounding};
  });
  rt().Frames(1);  // scene start: the start panel is asked for (none in this list), nothing starts
  EXPECT_FALSE(player.car->Drive);
  hud.OpenPanel(PanelsType::Crash);
  ASSERT_TRUE(start.Click());
  EXPECT_FALSE(crash.gameObject().activeSelf()) << "starting closes the panels";
  // The start may take a moment to reach the car, so the drive flag is read after a short wait.
  rt().RunSeconds(0.6);
  EXPECT_TRUE(player.car->Drive);

  hud.OpenPanel(PanelsType::Crash);
  player.car->DestroyCar(game::EndReason::DestroyedByCar);
  ASSERT_TRUE(restart.Click());
  EXPECT_FALSE(crash.gameObject().activeSelf());
  EXPECT_FALSE(player.car->isDestroyed) << "restart repairs the car";
  EXPECT_EQ(audio.played, std::vector<game::Sound>{game::Sound::UIButton});
  sounding.Click();
  EXPECT_EQ(audio.played.size(), 2u);

  // The buttons hang below the canvas and outlive the HUD. Handlers left on them would call into a
  // destroyed object, so the HUD has to take its own off.
  engine::DestroyImmediate(hud.gameObject());
  EXPECT_TRUE(sounding.onClick.Empty());
  EXPECT_TRUE(restart.onClick.Empty());
  EXPECT_TRUE(start.onClick.Empty());
}

TEST_F(Hud, FaderStepsItsAlphaOncePerFrameAndTheLoaderSwitchesLevelObjectsBehindIt) {
  auto& faderObject = engine::GameObject::Create(engine::GameObjectDef{.name = "Fader", .active = false});
  auto& cover = faderObject.AddComponent<engine::Image>();
  auto& label = faderObject.AddComponent<engine::Text>();
  auto& fader = faderObject.AddComponent<game::Fader>();
  fader.background = &cover;
  fader.backgroundLabel = &label;
  auto& one = engine::GameObject::Create("Level 1");
  auto& two = engine::GameObject::Create(engine::GameObjectDef{.name = "Level 2", .active = false});
  auto& loader = engine::GameObject::Create("Loader").AddComponent<game::LevelLoader>();
  loader.fader = &fader;
  loader.levels = {&one.transform(), &two.transform()};

  loader.LoadNextLevel();
  EXPECT_TRUE(faderObject.activeSelf());
  EXPECT_FLOAT_EQ(cover.color.a, 0);
  // Alpha should be near 0.5 here; the tolerance of 0.04 allows for about one frame's step of
  // 1/30.
  rt().Frames(15);  // half a second at 30 frames per second
  EXPECT_NEAR(cover.color.a, 0.5f, 0.04f);
  EXPECT_FLOAT_EQ(label.color.a, cover.color.a);
  // About 1.05 seconds in, the screen is fully covered and the old level is off. The new one
  // follows a tenth of a second later, so for that moment no level is active.
  rt().RunSeconds(0.55);
  EXPECT_FALSE(one.activeSelf());
  EXPECT_FALSE(two.activeSelf()) << "the next level waits a tenth of a second";
  EXPECT_EQ(loader.currentLvlID, 1);
  rt().RunSeconds(0.1);
  EXPECT_TRUE(two.activeSelf());
  // The way back takes about as long as the covering did, and the fader then switches its own
  // object off.
  rt().RunSeconds(1.1);
  EXPECT_FALSE(faderObject.activeSelf()) << "faded out and hidden";
  EXPECT_LT(cover.color.a, 0.05f);

  // The loader is on index 1 of two levels, so the request is refused with a message and the
  // current level stays on.
  loader.LoadNextLevel();  // there is no third level
  EXPECT_TRUE(rt().console.Contains("AR: LoadNextLevel"));
  EXPECT_EQ(loader.currentLvlID, 1);
  EXPECT_TRUE(two.activeSelf());
}

TEST_F(Hud, ASecondSwitchAskedForWhileTheFirstIsCoveredStaysOnTheLastLevel) {
  auto& faderObject = engine::GameObject::Create(engine::GameObjectDef{.name = "Fader", .active = false});
  auto& cover = faderObject.AddComponent<engine::Image>();
  auto& fader = faderObject.AddComponent<game::Fader>();
  fader.background = &cover;
  auto& one = engine::GameObject::Create("Level 1");
  auto& two = engine::GameObject::Create(engine::GameObjectDef{.name = "Level 2", .active = false});
  auto& loader = engine::GameObject::Create("Loader").AddComponent<game::LevelLoader>();
  loader.fader = &fader;
  loader.levels = {&one.transform(), &two.transform()};

  loader.LoadNextLevel();
  rt().RunSeconds(0.5);
  // At this point the index is still 0, so a check made at the call passes and nothing is logged.
  // The first switch then moves to 1, and the second finds no level when its turn comes.
  loader.LoadNextLevel();  // both calls see level 0 of two when they are made
  EXPECT_FALSE(rt().console.Contains("AR: LoadNextLevel"));
  // Leaves time for both switches to cover and uncover the screen.
  rt().RunSeconds(4);
  EXPECT_EQ(loader.currentLvlID, 1) << "the second switch has no level to go to";
  EXPECT_TRUE(rt().console.Contains("AR: LoadNextLevel"));
  EXPECT_FALSE(one.activeSelf());
  EXPECT_TRUE(two.activeSelf());
  EXPECT_FALSE(faderObject.activeSelf()) << "the refused switch uncovers the screen";
}

TEST_F(Hud, DamageNumbersTakeTheCarsColourRiseAndGoAndUnknownCarsShowNone) {
  auto& gm = engine::GameObject::Create("GameManager").AddComponent<game::GameManager>();
  gm.references = engine::AssetDatabase::Load<game::ReferencesSO>("assets/references");
  ASSERT_TRUE(gm.references);
  auto& spawner = engine::GameObject::Create("Spawner").AddComponent<game::SpawnManager>();
  rt().Frames(1);
  // Ordered by vehicle number: 0 is the player, 1 and 2 are the bots. The loop uses the same index
  // for the car and the expected colour.
  const engine::Color colours[] = {gm.references->playerColor, gm.references->bot1Color,
                                   gm.references->bot2Color};
  for (int id = 0; id < 3; ++id) {
    game::DamageNumber* n = spawner.ShowDamageNumber(id, {1, 2, 3}, 12.4f);
    ASSERT_NE(n, nullptr) << id;
    EXPECT_EQ(n->color.r, colours[id].r);
    EXPECT_EQ(n->color.g, colours[id].g);
    // The label drops the fraction: 12.4 reads as 12.
    EXPECT_EQ(n->Label(), "12");
  }
  // Number 3 belongs to no car, so the result is null and no object is created; the count below
  // stays at three.
  EXPECT_EQ(spawner.ShowDamageNumber(3, {1, 2, 3}, 5), nullptr);
  EXPECT_EQ(engine::GameObject::FindObjectsOfType<game::DamageNumber>().size(), 3u);
  rt().Frames(10);
  auto numbers = engine::GameObject::FindObjectsOfType<game::DamageNumber>();
  ASSERT_EQ(numbers.size(), 3u);
  // The numbers start at height 2 and must have risen by more than 0.2 while starting to fade.
  EXPECT_GT(numbers[0]->transform().position().y, 2.2f);
  EXPECT_LT(numbers[0]->color.a, 1);
  // The numbers remove themselves once they are done; nothing in the test destroys them.
  rt().RunSeconds(1.5);
  EXPECT_TRUE(engine::GameObject::FindObjectsOfType<game::DamageNumber>().empty());
}

TEST_F(Hud, SpawnBotCopiesTheTemplateOfTheBotTypeAndSaysWhenOneIsMissing) {
  auto& level = engine::GameObject::Create("LevelManager").AddComponent<game::LevelManager>();
  auto config = std::make_shared<game::LevelConfigSO>();
  std::string error;
  // Only the second bot gets a template, so a lookup that picks the wrong slot would return null
  // below, and the first bot serves as the missing case.
  config->botTemplate2 = engine::AssetDatabase::LoadTemplate("templates/player_car", error);
  ASSERT_TRUE(error.empty()) << error;
  level.config = engine::AssetRef<game::LevelConfigSO>("test_config", config);
  auto& spawner = engine::GameObject::Create("Spawner").AddComponent<game::SpawnManager>();
  Vehicle* bot = spawner.SpawnBot(game::BotType::Bot2);
  ASSERT_NE(bot, nullptr);
  EXPECT_EQ(bot->gameObject().scene().name(), engine::Scene::Active().name());
  // The plain number counts from 1, so 2 means Bot2. The message further down prints the
  // enumerator's value instead, which is 0 for Bot1.
  Vehicle* byNumber = spawner.SpawnBot(2);
  ASSERT_NE(byNumber, nullptr);
  EXPECT_NE(byNumber, bot) << "a new copy each time";
  EXPECT_EQ(spawner.SpawnBot(game::BotType::Bot1), nullptr);
  EXPECT_TRUE(rt().console.Contains("AR: SpawnBot: the level config has no template for bot 0"));
}

}  // namespace
}  // namespace game_test
