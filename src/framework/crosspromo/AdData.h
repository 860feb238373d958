// One queued creative. The download manager fills in the local paths (possibly from another thread than
// the one reading them), so those two are guarded by the creative's own lock.
#pragma once

#include "framework/crosspromo/CrossPromoTypes.h"

#include <mutex>
#include <string>

namespace Norvel::CrossPromo {

class AdData {
 public:
  std::string internalIdentifier;
  std::string name;
  std::string remoteHostAssetUrl;
  std::string remoteContentAssetUrl;
  std::string impressionUrl;
  std::string clickUrl;
  std::string creationId;
  std::string mediaType;

  std::string localContentAssetUrl() const {
    std::lock_guard lock(mutex_);
    return localContentAssetUrl_;
  }
  std::string localHostAssetUrl() const {
    std::lock_guard lock(mutex_);
    return localHostAssetUrl_;
  }
  void SetLocalContentAssetUrl(std::string path) {
    std::lock_guard lock(mutex_);
    localContentAssetUrl_ = std::move(path);
  }
  void SetLocalHostAssetUrl(std::string path) {
    std::lock_guard lock(mutex_);
    localHostAssetUrl_ = std::move(path);
  }

  bool HostAssetReady() const { return remoteHostAssetUrl.empty() || !localHostAssetUrl().empty(); }
  bool ContentAssetReady() const { return remoteContentAssetUrl.empty() || !localContentAssetUrl().empty(); }

  // bundleId and numericId are the promoted app's identifier; the name is the creative's.
  AdFilterArgs FilterArgs() const { return {internalIdentifier, internalIdentifier, {}, {}, name}; }

 private:
  mutable std::mutex mutex_;
  std::string localContentAssetUrl_;
  std::string localHostAssetUrl_;
};

}  // namespace Norvel::CrossPromo
