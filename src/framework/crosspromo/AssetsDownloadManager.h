// Prefetches the creatives' files through the assets service, a bounded number at a time. Every URL ever
// asked for is remembered: a file shared by several creatives is downloaded once, and a failed one is not
// tried again while the service lives.
#pragma once

#include "framework/crosspromo/AdData.h"
#include "framework/crosspromo/StablePriorityQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norvel::Assets {
class IAssetsService;
class IAssetFileDownloadRequest;
}  // namespace Norvel::Assets

namespace Norvel::CrossPromo {

// One remote file and the creatives waiting for it (the same creative may be listed more than once).
struct AssetRequest {
  std::string remoteUrl;
  std::string localUrl;  // empty until downloaded
  bool isContent = false;
  bool isBeingDownloaded = false;
  std::vector<std::shared_ptr<AdData>> elements;
};

class AssetsDownloadManager {
 public:
  static constexpr std::int32_t kDefaultMaximumActiveDownloads = 3;
  using AssetsServiceGetter = std::function<Assets::IAssetsService*()>;

  // By default the assets service is the service core's.
  explicit AssetsDownloadManager(AssetsServiceGetter assets = {});

  void QueueAssetDownload(const std::string& remoteUrl, bool isContent, const std::shared_ptr<AdData>& element,
                          std::int32_t priority);
  // Waiting in the pending queue (a running download does not count).
  bool IsQueued(const std::string& assetUrl);
  // Lists `element` among the creatives waiting for a URL already requested, without touching its place
  // in the queue, so that it gets the file too when the download ends. False when the URL is unknown.
  bool AddWaitingElement(const std::string& remoteUrl, bool isContent, const std::shared_ptr<AdData>& element);
  void ProcessNextQueueElement();
  // Empties the pending queue; running downloads finish and still update their creatives.
  void StopAllDownloads();

  std::int32_t MaximumActiveDownloads() const;
  void SetMaximumActiveDownloads(std::int32_t value);
  std::int32_t ActiveDownloads() const;
  std::size_t PendingCount() const;
  std::optional<float> PendingPriority(const std::string& remoteUrl) const;
  std::size_t RequestCount() const;

 private:
  void OnContentAssetDownloadSucceeded(const std::shared_ptr<Assets::IAssetFileDownloadRequest>& request);
  void OnContentAssetDownloadFailed(const std::string& remoteUrl,
                                    const std::shared_ptr<Assets::IAssetFileDownloadRequest>& request);

  // Re-entrant: a cached file is reported from inside QueueAssetDownload, on the same thread.
  mutable std::recursive_mutex requestLock_;
  std::map<std::string, std::shared_ptr<AssetRequest>> requests_;
  StablePriorityQueue<std::shared_ptr<AssetRequest>, float> queue_;
  std::int32_t activeDownloads_ = 0;
  std::int32_t maximumActiveDownloads_ = kDefaultMaximumActiveDownloads;
  AssetsServiceGetter assets_;
  // Handlers of downloads still running when the manager goes away must not touch it.
  std::shared_ptr<AssetsDownloadManager*> self_;
};

}  // namespace Norvel::CrossPromo
