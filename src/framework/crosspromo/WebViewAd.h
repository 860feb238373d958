// What banners, interstitials and rewarded ads share: a creative shown by a native web view from a local
// HTML host file and a local content file, an impression reported once, clicks reported to the service.
#pragma once

#include "framework/crosspromo/CrossPromoTypes.h"
#include "framework/crosspromo/IAd.h"

#include <atomic>
#include <memory>
#include <string>

namespace Norvel::CrossPromo {

class WebViewAd : public IAd, public std::enable_shared_from_this<WebViewAd> {
 public:
  static constexpr std::string_view kDisposedMessage =
      "This ad is disposed and should no longer be used. Request new ad through the service.";
  static constexpr std::string_view kAssetPathKey = "$asset_path_0$";

  WebViewAd(AdUnit kind, std::string identifier, std::string localHostAssetUrl, std::string localContentAssetUrl,
            DisplayedAdInfo info);

  void Click() override;
  void Impress() override;

  // Native confirmation of a show: the impression and Shown, or ShowFailed.
  void OnAdExecuted(bool success);

  AdUnit kind() const { return kind_; }
  const std::string& identifier() const { return identifier_; }
  const std::string& localHostAssetUrl() const { return localHostAssetUrl_; }
  const std::string& localContentAssetUrl() const { return localContentAssetUrl_; }
  const DisplayedAdInfo& currentlyDisplayedAdInfo() const { return currentlyDisplayedAdInfo_; }
  bool isDestroyed() const { return isDestroyed_; }
  bool impressionTracked() const { return impressionTracked_; }
  void MarkDestroyed() { isDestroyed_ = true; }

 protected:
  // False, with the disposed-ad error through the exception policy, once destroyed.
  bool CanBeUsed() const;
  // {"$asset_path_0$": <local content path>}, compact.
  std::string DisplayContent() const;

 private:
  const AdUnit kind_;
  const std::string identifier_;
  const std::string localHostAssetUrl_;
  const std::string localContentAssetUrl_;
  const DisplayedAdInfo currentlyDisplayedAdInfo_;
  std::atomic<bool> isDestroyed_{false};
  std::atomic<bool> impressionTracked_{false};
};

}  // namespace Norvel::CrossPromo
