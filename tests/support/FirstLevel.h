// The shipped first level cut down for measurements of the driving alone.
#pragma once

#include <string>

namespace test_support {

// The first level's drive half as level text: its managers, ground, course, camera path and player,
// without the areas, traps, props and HUD that the level file holds from its "SpawnManager" object on.
std::string FirstLevelDriveHalf();

}  // namespace test_support
