// A full-screen cross-promotion interstitial, shown by the native interstitial web view; used once.
#pragma once

#include "framework/crosspromo/WebViewAd.h"

namespace Norvel::CrossPromo {

class Interstitial final : public WebViewAd {
 public:
  static constexpr std::string_view kJavaClass = "com.tarvik.crosspromotion.WebViewInterstitial";

  Interstitial(std::string identifier, std::string host, std::string content, DisplayedAdInfo info)
      : WebViewAd(AdUnit::Interstitial, std::move(identifier), std::move(host), std::move(content),
                  std::move(info)) {}

  void Show() override;
  void Hide() override;  // raises Hidden at once; nothing is closed natively
  void Destroy() override { MarkDestroyed(); }
};

}  // namespace Norvel::CrossPromo
