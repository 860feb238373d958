// The part the banner, interstitial and rewarded controllers share: the ad objects they handed out, by
// identifier, and the one initialised controller of each kind that native events are routed to.
#pragma once

#include "framework/crosspromo/AdUnitControllerBase.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Norvel::CrossPromo {

std::string NewAdIdentifier();  // a random GUID, 36 characters with hyphens

template <class Ad, class Self>
class WebViewAdController : public AdUnitControllerBase {
 public:
  using AdUnitControllerBase::AdUnitControllerBase;
  ~WebViewAdController() override {
    std::lock_guard lock(StaticMutex());
    if (Current() == this) Current() = nullptr;
  }

  void Initialize() override {
    std::lock_guard lock(StaticMutex());
    Current() = static_cast<Self*>(this);
  }
  void Deinitialize() override {
    std::lock_guard lock(StaticMutex());
    if (Current() == this) Current() = nullptr;
  }

  std::shared_ptr<IAd> GetAdForPlacement(const std::string& placement) override {
    auto creative = NextReady(placement, true, true);
    if (!creative) return nullptr;
    auto ad = std::make_shared<Ad>(NewAdIdentifier(), creative->localHostAssetUrl(),
                                   creative->localContentAssetUrl(), InfoFor(placement, *creative));
    std::lock_guard lock(adsMutex_);
    ads_[ad->identifier()] = ad;
    return ad;
  }

  std::shared_ptr<Ad> Find(const std::string& id) const {
    std::lock_guard lock(adsMutex_);
    auto it = ads_.find(id);
    return it == ads_.end() ? nullptr : it->second;
  }
  void Forget(const std::string& id) {
    std::lock_guard lock(adsMutex_);
    ads_.erase(id);
  }
  std::size_t ActiveCount() const {
    std::lock_guard lock(adsMutex_);
    return ads_.size();
  }

  // The initialised controller of this kind, or null.
  static Self* Controller() {
    std::lock_guard lock(StaticMutex());
    return Current();
  }

 private:
  static Self*& Current() {
    static Self* current = nullptr;
    return current;
  }
  static std::mutex& StaticMutex() {
    static std::mutex m;
    return m;
  }
  mutable std::mutex adsMutex_;
  std::map<std::string, std::shared_ptr<Ad>> ads_;
};

// "true" in any case is true; anything else is false.
bool ParseEventFlag(const std::string& data);

}  // namespace Norvel::CrossPromo
