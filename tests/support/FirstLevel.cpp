#include "FirstLevel.h"

#include "TestRuntime.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace test_support {

std::string FirstLevelDriveHalf() {
  std::ifstream in(TestRuntime::RepositoryDataDir() / "levels" / "first.json");
  nlohmann::json level = nlohmann::json::parse(in);
  // The game manager and the player's car of the scene, and of the first level object its manager,
  // ground, course, camera path and spawn point.
  static const std::set<std::string> kShared = {"GameManager", "Player"};
  static const std::set<std::string> kCourse = {"LevelManager", "Ground", "Course", "CameraPath", "PlayerSpawn"};
  nlohmann::json kept = nlohmann::json::array();
  for (const auto& object : level.at("objects")) {
    const std::string name = object.value("name", "");
    if (kShared.count(name)) kept.push_back(object);
    if (name != "Level 1") continue;
    nlohmann::json first = object;
    nlohmann::json children = nlohmann::json::array();
    for (const auto& child : object.at("children"))
      if (kCourse.count(child.value("name", ""))) children.push_back(child);
    first["children"] = children;
    kept.push_back(first);
  }
  level["objects"] = kept;
  return level.dump();
}

}  // namespace test_support
