// The game's fields on the headless progress line, read once per simulated second as the app does.
#include "GameTestScene.h"

#include "engine/core/Scene.h"

#include <map>

namespace game_test {
namespace {

// Loads the course, samples every status provider into a name-to-text map after each of forty
// simulated seconds, then checks early, middle and last samples.
class StatusFields : public GameTest {};

TEST_F(StatusFields, LapDistanceSpeedEventsAndTeleportsOfARun) {
  auto fields = game::GameStatusFields();
  // Each call runs all the providers again, so a map is a snapshot; the values are text, hence
  // std::stof below.
  auto read = [&] {
    std::map<std::string, std::string> values;
    for (auto& [name, provider] : fields) values[name] = provider();
    return values;
  };
  EXPECT_EQ(read()["lap"], "") << "no level yet";
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("first").ok);
  KeepOnlyTheCourse();
  std::vector<std::map<std::string, std::string>> lines;
  for (int second = 0; second < 40; ++second) {
    rt().RunSeconds(1);
    lines.push_back(read());
  }
  EXPECT_EQ(lines.front().at("lap"), "1");
  EXPECT_EQ(lines.back().at("lap"), "2");
  EXPECT_EQ(lines.back().at("events"), "1(level_start)");
  EXPECT_EQ(lines.back().at("teleports"), "0");
  EXPECT_GT(std::stof(lines[10].at("speed")), 30);
  EXPECT_GT(std::stof(lines[10].at("dist")), std::stof(lines[5].at("dist")));
  // A fresh read() is needed here, as the stored lines were all taken before this teleport.
  game::LevelManager::Instance()->TeleportPlayerToPath(20);
  EXPECT_EQ(read().at("teleports"), "1");
}

}  // namespace
}  // namespace game_test
