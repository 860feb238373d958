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

// The progress-line fields of a level run, in order: lap (the lap being driven: from the lap line when the
// level has one, else from the course lengths driven), lap_time (on the line after a lap ended), dist (m
// along the course), offset (m sideways from the course's centre, + to the right), speed (km/h), events
// (analytics events sent in this run, with the last one's name), teleports, hp (every car's hit points),
// area (the area the player is in) and traps (traps triggered). A field is empty while the level has no
// player car. Each call starts a new run's tally.
using StatusField = std::pair<std::string, std::function<std::string()>>;
std::vector<StatusField> GameStatusFields();

// The summary's fields of the run GameStatusFields() made last: distance (m driven along the course),
// laps (completed), best_lap (its time, once a lap is complete), and, once the level has ended, result (the
// end reason's name), result_at (engine-clock seconds), sent (analytics events by name, "xN" when sent more
// than once) and state (a hash of the positions, rotations, velocities and hit points of every body and
// car, equal for equal runs).
std::vector<StatusField> GameSummaryFields();

// The state hash alone, 16 hexadecimal digits.
std::string GameStateHash();

// How the player steers in this level, e.g. "joystick; Q switches to the keyboard"; empty without a
// GameManager.
std::string PlayerInputDescription();

}  // namespace game
