/*
 * Parses the shipped level's JSON, drops its objects from "SpawnManager" on and returns the rest
 * as text.
 */
#include "FirstLevel.h"

#include "TestRuntime.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace test_support {

std::string FirstLevelDriveHalf() {
  std::ifstream in(TestRuntime::RepositoryDataDir() / "levels" / "first.json");
  nlohmann::json level = nlohmann::json::parse(in);
  auto& objects = level.at("objects");
  // Without a match the level comes back whole.
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (objects[i].value("name", "") == "SpawnManager") {
      objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i), objects.end());
      break;
    }
  return level.dump();
}

}  // namespace test_support
