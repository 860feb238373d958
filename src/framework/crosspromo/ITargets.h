// What runs when a creative was shown (impression targets) or clicked (click targets): the service tries
// them by descending priority until one reports that it handled the event.
#pragma once

#include "engine/core/Task.h"
#include "framework/crosspromo/CrossPromoTypes.h"

#include <cstdint>

namespace Norvel::CrossPromo {

class IImpressionTarget {
 public:
  virtual ~IImpressionTarget() = default;
  virtual std::int32_t Priority() const = 0;
  virtual void Initialize() = 0;
  virtual void Deinitialize() = 0;
  // true: handled, the service stops there.
  virtual engine::Task<bool> ExecuteImpression(AdUnit adUnit, DisplayedAdInfo adInfo) = 0;
};

class IClickTarget {
 public:
  virtual ~IClickTarget() = default;
  virtual std::int32_t Priority() const = 0;
  virtual void Initialize() = 0;
  virtual void Deinitialize() = 0;
  virtual engine::Task<bool> ExecuteClick(AdUnit adUnit, DisplayedAdInfo adInfo) = 0;
};

}  // namespace Norvel::CrossPromo
