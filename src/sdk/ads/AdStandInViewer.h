// The simulated viewer's keys while a desktop stand-in ad is on screen, so that input scripts and the
// keyboard can act on it: Escape presses the close button of the full-screen ad (or of the debugging
// screen), Return clicks the ad. Lives on a persistent object of its own for the whole run.
#pragma once

#include "engine/core/Component.h"

namespace Tarvik::HyperCasual {

class AdStandInViewer final : public engine::Component {
 public:
  static constexpr const char* kObjectName = "AdsStandInViewer";
  void Update() override;
};

}  // namespace Tarvik::HyperCasual
