// `play --probe FILE`: watches a run for batch play-testing and writes what it saw to FILE as JSON when the
// run ends: the course as a polyline, where and when cars were wrecked, the player's hit points over the
// distance driven, and the checks the run broke (a position, velocity or hit point that is not a finite
// number; a car under the road).
//
//   {"course": [[x, z], ...], "course_length": 521.3,
//    "wrecks": [{"car": "RedBot", "t": 12.4, "x": 40.1, "z": -3.2, "along": 88.0}],
//    "hp": [[0, 100], [5, 100], [10, 96], ...],            // [metres driven, player's hit points]
//    "checks": [{"check": "not_finite", "t": 3.1, "what": "RedBot velocity"}]}
#pragma once

#include <string>

namespace app {

class BatchProbe {
 public:
  static constexpr double kHpStep = 5;           // metres driven between hit-point samples
  static constexpr double kUnderRoadMargin = 2;  // metres below the course line a car's centre may reach

  static void RegisterPlayOptions();  // --probe FILE
  static void Begin();                // start-up hook: adds the watcher to the running engine
  static void End();                  // shut-down hook: writes the file
};

}  // namespace app
