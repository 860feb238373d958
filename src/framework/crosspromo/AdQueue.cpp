/*
 * Serves one placement's creatives in turn and asks for their missing files. Selection first
 * checks that something can be shown, then prefers creatives that were unready earlier and now
 * have their files, then scans on from the rotation index. It does not step past the creative it
 * returns; Advance does that and starts the next prefetch. Readiness rests on local paths that the
 * download manager writes into the shared AdData, so a creative becomes servable without a call to
 * the queue.
 */
#include "framework/crosspromo/AdQueue.h"

#include "framework/core/Log.h"
#include "framework/crosspromo/AssetsDownloadManager.h"

#include <algorithm>

namespace Norvel::CrossPromo {

AdQueue::AdQueue(std::string placementId, AdQueueHost& host) : placementId_(std::move(placementId)), host_(host) {}

void AdQueue::Append(std::shared_ptr<AdData> element) {
  std::lock_guard lock(queueLock_);
  queue_.push_back(std::move(element));
}

std::size_t AdQueue::Count() const {
  std::lock_guard lock(queueLock_);
  return queue_.size();
}
std::int32_t AdQueue::currentAdIndex() const {
  std::lock_guard lock(queueLock_);
  return currentAdIndex_;
}
std::vector<std::int32_t> AdQueue::notReadyElements() const {
  std::lock_guard lock(queueLock_);
  return notReadyElements_;
}
bool AdQueue::isAnyAdReady() const {
  std::lock_guard lock(queueLock_);
  return isAnyAdReady_;
}

// Call with queueLock_ held and an index inside queue_. Creatives refused for a missing required
// URL or by the host's filter are not listed as not ready, since they are not waiting for a file.
bool AdQueue::IsAdReadyAtIndex(std::int32_t index, bool addToNotReady, bool requireHostContent,
                               bool requireAssetContent) {
  const AdData& ad = *queue_[static_cast<std::size_t>(index)];
  if ((requireHostContent && ad.remoteHostAssetUrl.empty()) || (requireAssetContent && ad.remoteContentAssetUrl.empty()))
    return false;
  if (!host_.CanShowAd(ad.FilterArgs())) return false;
  const bool ready = ad.ContentAssetReady() && ad.HostAssetReady();
  if (!ready && addToNotReady) notReadyElements_.push_back(index);
  return ready;
}

std::shared_ptr<AdData> AdQueue::GetNextReadyQueueElement(bool requireHostContent, bool requireAssetContent) {
  std::lock_guard lock(queueLock_);
  const auto length = static_cast<std::int32_t>(queue_.size());
  // Once true this stays true, so later calls skip the scan. An empty queue leaves here with null,
  // which keeps the modulo below from dividing by zero.
  if (!isAnyAdReady_) {
    for (std::int32_t i = 0; i < length && !isAnyAdReady_; ++i)
      isAnyAdReady_ = IsAdReadyAtIndex(i, false, requireHostContent, requireAssetContent);
    if (!isAnyAdReady_) return nullptr;
  }
  // With three creatives Advance can leave the index at 3; it goes back to 0 here.
  if (currentAdIndex_ >= length) currentAdIndex_ = 0;
  for (auto it = notReadyElements_.begin(); it != notReadyElements_.end(); ++it) {
    const std::int32_t index = *it;
    if (index < length && IsAdReadyAtIndex(index, false, requireHostContent, requireAssetContent)) {
      // Return at once after this, since erase invalidates the iterator. currentAdIndex_ stays
      // put, so the late creative gets a turn outside the rotation.
      notReadyElements_.erase(it);
      return queue_[static_cast<std::size_t>(index)];
    }
  }
  // One full turn at most: with length 3 and index 2 it tries 2, 0, 1 and, if none is ready, ends
  // back at 2. Listed indexes are skipped because the loop above has just tested them.
  for (std::int32_t n = 0; n < length; ++n) {
    const bool listed =
        std::find(notReadyElements_.begin(), notReadyElements_.end(), currentAdIndex_) != notReadyElements_.end();
    if (!listed && IsAdReadyAtIndex(currentAdIndex_, true, requireHostContent, requireAssetContent))
      return queue_[static_cast<std::size_t>(currentAdIndex_)];
    currentAdIndex_ = (currentAdIndex_ + 1) % length;
  }
  return nullptr;
}

void AdQueue::Advance() {
  {
    std::lock_guard lock(queueLock_);
    ++currentAdIndex_;  // wraps at the next selection
  }
  QueueNextAdForDownload();
}

void AdQueue::StartDownloadingAssets(std::int32_t adsDownloadedInAdvance) {
  Log::InfoFormat("[CP] Starting assets prewarm for placement {0}", placementId_);
  std::size_t length = 0;
  {
    std::lock_guard lock(queueLock_);
    length = queue_.size();
  }
  // With 5 in advance and 3 creatives this gives 3 passes; a negative setting gives none.
  const auto times = std::min<std::int64_t>(std::max(0, adsDownloadedInAdvance), static_cast<std::int64_t>(length));
  for (std::int64_t n = 0; n < times; ++n) QueueNextAdForDownload();
}

void AdQueue::QueueNextAdForDownload() {
  // Lock order: this queue's lock, then the download manager's.
  std::lock_guard lock(queueLock_);
  AssetsDownloadManager& downloads = host_.DownloadManager();
  for (const auto& element : queue_) {
    AdData& ad = *element;
    const bool contentReady = ad.ContentAssetReady();
    const bool hostReady = ad.HostAssetReady();
    if (contentReady && hostReady) continue;
    if (!host_.CanShowAd(ad.FilterArgs())) continue;
    // A file already asked for (waiting, running, done or failed) is not asked for again; this creative
    // is listed among those waiting for it (a creative sharing the file with another gets it too) and the
    // pass goes on, so that one slow or failed creative does not keep the rest of the queue from its files.
    bool contentQueued = false;
    if (!contentReady && !downloads.AddWaitingElement(ad.remoteContentAssetUrl, true, element)) {
      downloads.QueueAssetDownload(ad.remoteContentAssetUrl, true, element, kDownloadPriority);
      contentQueued = true;
    }
    if (!hostReady && !downloads.AddWaitingElement(ad.remoteHostAssetUrl, false, element)) {
      downloads.QueueAssetDownload(ad.remoteHostAssetUrl, false, element, kDownloadPriority);
      return;
    }
    if (contentQueued) return;
  }
}

}  // namespace Norvel::CrossPromo
