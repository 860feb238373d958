// A cross-promotion banner, shown by the native banner web view; it can be hidden and shown again until
// it is destroyed (or replaced natively by another banner).
#pragma once

#include "framework/crosspromo/WebViewAd.h"

namespace Norvel::CrossPromo {

class Banner final : public WebViewAd {
 public:
  static constexpr std::string_view kJavaClass = "com.tarvik.crosspromotion.WebViewBanner";

  Banner(std::string identifier, std::string host, std::string content, DisplayedAdInfo info)
      : WebViewAd(AdUnit::Banner, std::move(identifier), std::move(host), std::move(content), std::move(info)) {}

  void Show() override;
  void Hide() override;
  void Destroy() override;
  void OnBannerExecuted(bool success) { OnAdExecuted(success); }
};

}  // namespace Norvel::CrossPromo
