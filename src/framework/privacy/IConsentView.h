// A consent view: asks the player (or the platform) for the statuses of some consent types.
// Views are made fresh, without arguments, for every request of the consent service.
#pragma once

#include "engine/core/Task.h"
#include "framework/privacy/ConsentType.h"

#include <vector>

namespace Norvel::Privacy {

class IConsentView {
 public:
  virtual ~IConsentView() = default;
  // The mask of types this view can ask for.
  virtual ConsentType SupportedConsentTypes() const = 0;
  // Receives the current states of the types to ask for and completes with the resulting states (or an
  // error). The view object outlives the returned task.
  virtual engine::Task<ConsentViewResult> Show(std::vector<ConsentState> consentsStates) = 0;
};

}  // namespace Norvel::Privacy
