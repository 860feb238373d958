// Decides whether a creative may be shown (the installed-app filter hides apps already on the device).
#pragma once

#include "framework/crosspromo/CrossPromoTypes.h"

namespace Norvel::CrossPromo {

class IAdFilter {
 public:
  virtual ~IAdFilter() = default;
  virtual void Initialize() = 0;
  virtual void Deinitialize() = 0;
  virtual bool CanShowAd(const AdFilterArgs& args) = 0;
};

}  // namespace Norvel::CrossPromo
