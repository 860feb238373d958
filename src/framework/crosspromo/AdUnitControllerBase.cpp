/*
 * Turns waterfall entries into one rotation queue per placement and answers availability and
 * selection requests from those queues. Each new waterfall builds a complete set of queues aside,
 * replaces the old set in one step under the lock, then starts prefetching. Selection yields
 * nothing until the first waterfall has been set. The lock here covers only the map, as the queues
 * guard themselves.
 */
#include "framework/crosspromo/AdUnitControllerBase.h"

#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"
#include "framework/crosspromo/CrossPromoService.h"

namespace Norvel::CrossPromo {

// The shared pointer is copied under the lock, so a caller can keep using its queue after a new
// waterfall replaces the map.
std::shared_ptr<AdQueue> AdUnitControllerBase::QueueFor(const std::string& placement) const {
  std::lock_guard lock(queuesMutex_);
  auto it = placementQueues_.find(placement);
  return it == placementQueues_.end() ? nullptr : it->second;
}

std::size_t AdUnitControllerBase::PlacementCount() const {
  std::lock_guard lock(queuesMutex_);
  return placementQueues_.size();
}

void AdUnitControllerBase::SetWaterfallsData(const std::vector<WaterfallEntry>& entries) {
  Log::InfoFormat("[CP] Received waterfalls for {0}. Entries: {1}",
                  std::string(AdUnitName(SupportedAdUnit())), std::to_string(entries.size()));
  std::map<std::string, std::shared_ptr<AdQueue>> queues;
  for (const WaterfallEntry& entry : entries) {
    auto& queue = queues[entry.targetPlacement];
    // Entries naming the same placement share one queue, in the order they arrive.
    if (!queue) queue = std::make_shared<AdQueue>(entry.targetPlacement, service_);
    auto ad = std::make_shared<AdData>();
    ad->internalIdentifier = entry.internalId;
    ad->name = entry.displayName;
    ad->remoteHostAssetUrl = entry.hostAssetUrl;
    // Without a "video" entry the URL stays empty: ContentAssetReady then returns true, but a
    // selection that requires content still rejects the creative.
    if (auto it = entry.contentAssetsUrl.find("video"); it != entry.contentAssetsUrl.end())
      ad->remoteContentAssetUrl = it->second;
    ad->impressionUrl = entry.impressionUrl;
    ad->clickUrl = entry.clickUrl;
    ad->creationId = entry.creationId;
    ad->mediaType = entry.mediaType;
    queue->Append(std::move(ad));
  }
  {
    std::lock_guard lock(queuesMutex_);
    // This copies pointers, so the local map refers to the same queues and the prefetch below can
    // walk it without holding queuesMutex_.
    placementQueues_ = queues;
  }
  Log::InfoFormat("[CP] Finished setting waterfalls data for {0}", std::string(AdUnitName(SupportedAdUnit())));
  const std::int32_t inAdvance = service_.GetAdUnitConfiguration(SupportedAdUnit()).adsDownloadedInAdvance;
  for (auto& [placement, queue] : queues) queue->StartDownloadingAssets(inAdvance);
  // Set after the map is in place, so a thread that sees true finds the queues.
  isAvailable_ = true;
}

bool AdUnitControllerBase::IsAdAvailableForPlacement(const std::string& placement) {
  if (!isAvailable_) return false;
  auto queue = QueueFor(placement);
  // A content URL is required here and a host URL is not, but a host file that is named must still
  // have arrived.
  return queue && queue->GetNextReadyQueueElement(false, true) != nullptr;
}

void AdUnitControllerBase::AdvanceQueue(const std::string& placement) {
  if (placement.empty()) return Exceptions::Raise(ArgumentException("placement", "Value cannot be empty."));
  if (auto queue = QueueFor(placement)) queue->Advance();
}

std::shared_ptr<AdData> AdUnitControllerBase::NextReady(const std::string& placement, bool requireHostContent,
                                                        bool requireAssetContent) {
  if (!isAvailable_) return nullptr;
  auto queue = QueueFor(placement);
  return queue ? queue->GetNextReadyQueueElement(requireHostContent, requireAssetContent) : nullptr;
}

DisplayedAdInfo AdUnitControllerBase::InfoFor(const std::string& placement, const AdData& ad) {
  return {.placementIdentifier = placement,
          .creationId = ad.creationId,
          .promotedAppId = ad.internalIdentifier,
          .promotedAppName = ad.name,
          .clickTrackingUrl = ad.clickUrl,
          .impressionTrackingUrl = ad.impressionUrl,
          .promotedMediaType = ad.mediaType};
}

}  // namespace Norvel::CrossPromo
