// Registration of the game's component and data-asset types, and the game's fields of the headless
// progress line (the app pulls them into its own line; the game knows nothing of the app). Static
// libraries drop self-registering objects, so the app calls these explicitly.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace game {

// Components (GameManager, LevelManager, Vehicle, the course components), records and data assets
// (LevelConfigSO, ReferencesSO, VehicleSetup); also the desktop analytics plug-in behind the Java bridge
// when no other stand-in holds its class name. Idempotent.
void RegisterGameTypes();

// The progress-line fields of a level run, in order: lap, dist (m along the course), speed (km/h),
// events (analytics events sent, with the last one's name) and teleports. A field is empty while the
// level has no player car.
using StatusField = std::pair<std::string, std::function<std::string()>>;
std::vector<StatusField> GameStatusFields();

}  // namespace game
