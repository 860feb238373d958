// What a path camera asks of an area: its trap's two bots. An area component implements it so that a
// path camera whose `trap` is that area follows the area's own bot instead of the scene's.
#pragma once

namespace REDudazuzOridare {
class Vehicle;
}

namespace game {

class AreaBots {
 public:
  virtual ~AreaBots() = default;
  virtual REDudazuzOridare::Vehicle* Bot1() const = 0;  // red; nullptr when it has none
  virtual REDudazuzOridare::Vehicle* Bot2() const = 0;  // green
};

}  // namespace game
