// Where waterfalls come from: given the controllers, the source fetches creatives per ad unit kind and
// hands each kind's list to its controller.
#pragma once

#include "engine/core/Task.h"
#include "framework/crosspromo/CrossPromoTypes.h"
#include "framework/crosspromo/IAdSignature.h"
#include "framework/crosspromo/IAdUnitController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Norvel::CrossPromo {

using AdControllerGetter = std::function<IAdUnitController*(AdUnit)>;

class IWaterfallsSource {
 public:
  virtual ~IWaterfallsSource() = default;
  virtual void Initialize(AdControllerGetter getAdController) = 0;
  virtual void Deinitialize() = 0;
  virtual engine::Task<std::shared_ptr<IAdSignature>> GetSkAdNetworkSignatureAsync(std::string promotedAppId,
                                                                                  AdUnit adUnit,
                                                                                  std::uint16_t fidelityType) = 0;
};

}  // namespace Norvel::CrossPromo
