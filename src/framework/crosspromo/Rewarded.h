// A full-screen cross-promotion rewarded ad; its hide carries whether the reward is granted. Its native
// events arrive on the thread native code uses, without a hand-over to the main thread.
#pragma once

#include "framework/crosspromo/WebViewAd.h"

#include <atomic>

namespace Norvel::CrossPromo {

class Rewarded final : public WebViewAd {
 public:
  static constexpr std::string_view kJavaClass = "com.tarvik.crosspromotion.WebViewRewarded";

  Rewarded(std::string identifier, std::string host, std::string content, DisplayedAdInfo info)
      : WebViewAd(AdUnit::Rewarded, std::move(identifier), std::move(host), std::move(content), std::move(info)) {}

  engine::Event<bool> HiddenWithResult;
  bool GrantReward() const { return grantReward_; }

  void Show() override;
  void Hide() override { HideWithResult(false); }
  void HideWithResult(bool grantReward);
  void Destroy() override { MarkDestroyed(); }

 private:
  std::atomic<bool> grantReward_{false};
};

}  // namespace Norvel::CrossPromo
