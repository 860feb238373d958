// The shipped first level cut down for measurements of the driving alone.
#pragma once

#include <string>

namespace test_support {

// The first level's drive half as level text: the game manager and the player's car of the scene, and
// of the first level object its manager, ground, course, camera path and spawn point; without the areas,
// traps, props, cameras, sound, HUD and the other levels.
std::string FirstLevelDriveHalf();

}  // namespace test_support
