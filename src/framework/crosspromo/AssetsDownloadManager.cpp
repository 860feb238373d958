/*
 * Downloads creative files, one request per URL, and writes the resulting local path into the
 * creatives waiting for it. requests_ remembers the URLs already asked for, while queue_ holds
 * those not yet started. QueueAssetDownload feeds both, and ProcessNextQueueElement moves one
 * waiting request into a free slot and hands it to the assets service on the main thread. Success
 * and failure both free the slot and call ProcessNextQueueElement again, which keeps the queue
 * draining. One lock guards the requests, the queue and the counters.
 */
#include "framework/crosspromo/AssetsDownloadManager.h"

#include "engine/core/LogText.h"
#include "framework/assets/IAssetsService.h"
#include "framework/core/Core.h"
#include "framework/core/Log.h"
#include "framework/core/ThreadUtility.h"

#include <algorithm>

namespace Norvel::CrossPromo {

namespace {
constexpr std::uint32_t kCreativeVersion = 1;

void WriteLocalPath(AdData& element, bool isContent, const std::string& path) {
  if (isContent)
    element.SetLocalContentAssetUrl(path);
  else
    element.SetLocalHostAssetUrl(path);
}
}  // namespace

// An empty getter falls back to the service registered in Core. self_ is a token that callbacks
// hold weakly: once the manager and its token are gone, lock() gives null and a late answer is
// dropped.
AssetsDownloadManager::AssetsDownloadManager(AssetsServiceGetter assets)
    : assets_(assets ? std::move(assets) : AssetsServiceGetter([] { return Core::GetService<Assets::IAssetsService>(); })),
      self_(std::make_shared<AssetsDownloadManager*>(this)) {}

void AssetsDownloadManager::QueueAssetDownload(const std::string& remoteUrl, bool isContent,
                                               const std::shared_ptr<AdData>& element, std::int32_t priority) {
  std::lock_guard lock(requestLock_);
  if (auto it = requests_.find(remoteUrl); it != requests_.end()) {
    AssetRequest& request = *it->second;
    request.elements.push_back(element);
    if (!request.localUrl.empty()) {
      if (element) WriteLocalPath(*element, isContent, request.localUrl);
    } else if (!request.isBeingDownloaded) {
      auto same = [&](const std::shared_ptr<AssetRequest>& r) { return r.get() == &request; };
      // A repeat request halves the number it waits under: from 2, another request at 2 gives
      // min(1, 1) = 1, and one more gives min(0.5, 1) = 0.5. PriorityOf yields nothing when the
      // request is not in the queue.
      if (auto current = queue_.PriorityOf(same))
        queue_.UpdatePriority(same, std::min(*current * 0.5f, static_cast<float>(priority) * 0.5f));
    }
  } else {
    auto request = std::make_shared<AssetRequest>();
    request->remoteUrl = remoteUrl;
    request->isContent = isContent;
    request->elements.push_back(element);
    requests_.emplace(remoteUrl, request);
    queue_.Enqueue(request, static_cast<float>(priority));
  }
  ProcessNextQueueElement();
}

bool AssetsDownloadManager::IsQueued(const std::string& assetUrl) {
  std::lock_guard lock(requestLock_);
  return queue_.Contains([&](const std::shared_ptr<AssetRequest>& r) { return r->remoteUrl == assetUrl; });
}

// False means the URL has no request yet, which tells AdQueue to call QueueAssetDownload. True
// covers running, finished and failed requests as well as waiting ones.
bool AssetsDownloadManager::AddWaitingElement(const std::string& remoteUrl, bool isContent,
                                              const std::shared_ptr<AdData>& element) {
  std::lock_guard lock(requestLock_);
  auto it = requests_.find(remoteUrl);
  if (it == requests_.end()) return false;
  AssetRequest& request = *it->second;
  if (std::find(request.elements.begin(), request.elements.end(), element) == request.elements.end())
    request.elements.push_back(element);
  if (!request.localUrl.empty() && element) WriteLocalPath(*element, isContent, request.localUrl);
  return true;
}

void AssetsDownloadManager::ProcessNextQueueElement() {
  std::shared_ptr<AssetRequest> next;
  Assets::IAssetsService* assets = nullptr;
  {
    std::lock_guard lock(requestLock_);
    if (activeDownloads_ >= maximumActiveDownloads_ || queue_.Empty()) return;
    next = *queue_.Dequeue();
    next->isBeingDownloaded = true;
    assets = assets_();
    if (!assets) return;  // dropped, and not counted
    // Counted under the same lock as the limit test, so two threads cannot both claim the last
    // slot. The matching decrement is in the success or failure handler.
    ++activeDownloads_;
  }
  const std::weak_ptr<AssetsDownloadManager*> alive = self_;
  const std::string url = next->remoteUrl;
  // The assets service may answer before it returns (a cached file); the lock is re-entrant for that, but
  // it is not held here so that the service's own work never runs under it. The service is main-thread
  // only: a download started by a rewarded ad's event on a native thread is handed over.
  auto start = [alive, url] {
    auto self = alive.lock();
    if (!self) return;
    // A missing service goes through the failure handler, so the slot taken above is given back.
    Assets::IAssetsService* service = (*self)->assets_();  // looked up again: it may be gone by now
    if (!service) {
      (*self)->OnContentAssetDownloadFailed(url, nullptr);
      return;
    }
    service->DownloadTemporaryResource(
        url, kCreativeVersion, nullptr,
        [alive](const std::shared_ptr<Assets::IAssetFileDownloadRequest>& r) {
          if (auto self = alive.lock()) (*self)->OnContentAssetDownloadSucceeded(r);
        },
        [alive, url](const std::shared_ptr<Assets::IAssetFileDownloadRequest>& r) {
          if (auto self = alive.lock()) (*self)->OnContentAssetDownloadFailed(url, r);
        });
  };
  Utility::ThreadUtility::ExecuteOnMainThread(std::move(start));
}

void AssetsDownloadManager::OnContentAssetDownloadSucceeded(
    const std::shared_ptr<Assets::IAssetFileDownloadRequest>& result) {
  // The request is found again by the URL the service reports, so FileUrl() has to equal the URL
  // that was queued.
  const std::string url = result ? result->FileUrl() : std::string();
  const std::string path = result ? result->DestinationPath() : std::string();
  Log::InfoFormat("[CP] Received asset {0} {1}", engine::logtext::Escape(url), path);
  {
    std::lock_guard lock(requestLock_);
    if (auto it = requests_.find(url); it != requests_.end()) {
      AssetRequest& request = *it->second;
      request.localUrl = path;
      for (const auto& element : request.elements)
        if (element) WriteLocalPath(*element, request.isContent, path);
    } else {
      Log::WarningFormat("[CP] Could not find matching request for url {0}", engine::logtext::Escape(url));
    }
    // The slot is freed even when no request matches; otherwise the limit would in effect shrink
    // by one for good.
    --activeDownloads_;
  }
  ProcessNextQueueElement();
}

// The request stays in requests_ with an empty local path, so AddWaitingElement still returns true
// for the URL and its creatives stay unready. When result is null, remoteUrl names the file in the
// log.
void AssetsDownloadManager::OnContentAssetDownloadFailed(
    const std::string& remoteUrl, const std::shared_ptr<Assets::IAssetFileDownloadRequest>& result) {
  {
    std::lock_guard lock(requestLock_);
    --activeDownloads_;
  }
  // The transfer's own error says what failed (the server, the network, or the cache folder on disk).
  std::string why = result ? result->Error() : std::string();
  while (!why.empty() && (why.back() == ' ' || why.back() == '\n')) why.pop_back();
  if (why.empty())
    Log::ErrorFormat("[CP] Could not download asset {0}",
                     engine::logtext::Escape(result ? result->FileUrl() : remoteUrl));
  else
    Log::ErrorFormat("[CP] Could not download asset {0}: {1}",
                     engine::logtext::Escape(result ? result->FileUrl() : remoteUrl), engine::logtext::Escape(why));
  ProcessNextQueueElement();
}

// Only waiting requests are dropped. Running transfers keep their slots and still report back.
void AssetsDownloadManager::StopAllDownloads() {
  std::lock_guard lock(requestLock_);
  queue_.Clear();
}

std::int32_t AssetsDownloadManager::MaximumActiveDownloads() const {
  std::lock_guard lock(requestLock_);
  return maximumActiveDownloads_;
}
// Takes effect at the next ProcessNextQueueElement: a lower value holds back new starts but not
// running transfers, and a higher one starts nothing by itself.
void AssetsDownloadManager::SetMaximumActiveDownloads(std::int32_t value) {
  std::lock_guard lock(requestLock_);
  maximumActiveDownloads_ = value;
}
std::int32_t AssetsDownloadManager::ActiveDownloads() const {
  std::lock_guard lock(requestLock_);
  return activeDownloads_;
}
std::size_t AssetsDownloadManager::PendingCount() const {
  std::lock_guard lock(requestLock_);
  return queue_.Count();
}
// Empty once the request has left the queue, not only for an unknown URL.
std::optional<float> AssetsDownloadManager::PendingPriority(const std::string& remoteUrl) const {
  std::lock_guard lock(requestLock_);
  return queue_.PriorityOf([&](const std::shared_ptr<AssetRequest>& r) { return r->remoteUrl == remoteUrl; });
}
std::size_t AssetsDownloadManager::RequestCount() const {
  std::lock_guard lock(requestLock_);
  return requests_.size();
}

}  // namespace Norvel::CrossPromo
