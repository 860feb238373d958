// The rotation of creatives of one placement of one ad unit kind: which creative is served next, which
// were found not ready, and which files to prefetch. Every field is guarded by the queue's own lock.
#pragma once

#include "framework/crosspromo/AdData.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norvel::CrossPromo {

class AssetsDownloadManager;

// What a queue needs of its service.
class AdQueueHost {
 public:
  virtual ~AdQueueHost() = default;
  virtual bool CanShowAd(const AdFilterArgs& args) = 0;
  virtual AssetsDownloadManager& DownloadManager() = 0;
};

class AdQueue {
 public:
  static constexpr std::int32_t kDownloadPriority = 2;

  AdQueue(std::string placementId, AdQueueHost& host);

  std::shared_ptr<AdData> GetNextReadyQueueElement(bool requireHostContent, bool requireAssetContent);
  bool IsNextAdAvailable(bool requireHostContent, bool requireAssetContent) {
    return GetNextReadyQueueElement(requireHostContent, requireAssetContent) != nullptr;
  }
  void Advance();
  void StartDownloadingAssets(std::int32_t adsDownloadedInAdvance);
  void QueueNextAdForDownload();

  void Append(std::shared_ptr<AdData> element);
  const std::string& placementId() const { return placementId_; }
  std::size_t Count() const;
  std::int32_t currentAdIndex() const;
  std::vector<std::int32_t> notReadyElements() const;
  bool isAnyAdReady() const;

 private:
  bool IsAdReadyAtIndex(std::int32_t index, bool addToNotReady, bool requireHostContent, bool requireAssetContent);

  const std::string placementId_;
  AdQueueHost& host_;
  mutable std::recursive_mutex queueLock_;
  std::vector<std::shared_ptr<AdData>> queue_;
  std::int32_t currentAdIndex_ = 0;
  std::vector<std::int32_t> notReadyElements_;
  bool isAnyAdReady_ = false;
};

}  // namespace Norvel::CrossPromo
