// The controller of one ad unit kind: its placement queues and the ad objects it hands out.
#pragma once

#include "framework/crosspromo/CrossPromoTypes.h"
#include "framework/crosspromo/IAd.h"

#include <memory>
#include <string>
#include <vector>

namespace Norvel::CrossPromo {

class IAdUnitController {
 public:
  virtual ~IAdUnitController() = default;
  virtual bool IsAvailable() const = 0;
  virtual void Initialize() = 0;
  virtual void Deinitialize() = 0;
  virtual std::shared_ptr<IAd> GetAdForPlacement(const std::string& placement) = 0;
  virtual void SetWaterfallsData(const std::vector<WaterfallEntry>& entries) = 0;
  virtual bool IsAdAvailableForPlacement(const std::string& placement) = 0;
  virtual void AdvanceQueue(const std::string& placement) = 0;
};

}  // namespace Norvel::CrossPromo
