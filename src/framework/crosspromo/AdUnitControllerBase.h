// The shared side of the four ad unit controllers: one queue per placement, filled by each waterfall.
#pragma once

#include "framework/crosspromo/AdQueue.h"
#include "framework/crosspromo/IAdUnitController.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Norvel::CrossPromo {

class CrossPromoService;

class AdUnitControllerBase : public IAdUnitController {
 public:
  explicit AdUnitControllerBase(CrossPromoService& service) : service_(service) {}

  bool IsAvailable() const override { return isAvailable_; }
  bool IsAdAvailableForPlacement(const std::string& placement) override;
  void AdvanceQueue(const std::string& placement) override;
  void Initialize() override {}
  void Deinitialize() override {}
  virtual AdUnit SupportedAdUnit() const = 0;
  std::shared_ptr<IAd> GetAdForPlacement(const std::string&) override { return nullptr; }
  void SetWaterfallsData(const std::vector<WaterfallEntry>& entries) override;

  // The queue of a placement, or null.
  std::shared_ptr<AdQueue> QueueFor(const std::string& placement) const;
  std::size_t PlacementCount() const;

 protected:
  CrossPromoService& service() const { return service_; }
  // The placement's next ready creative, as a DisplayedAdInfo and the creative; null when none.
  std::shared_ptr<AdData> NextReady(const std::string& placement, bool requireHostContent, bool requireAssetContent);
  static DisplayedAdInfo InfoFor(const std::string& placement, const AdData& ad);

 private:
  CrossPromoService& service_;
  mutable std::mutex queuesMutex_;
  std::map<std::string, std::shared_ptr<AdQueue>> placementQueues_;
  std::atomic<bool> isAvailable_{false};
};

}  // namespace Norvel::CrossPromo
