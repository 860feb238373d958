/*
 * Turns native show and click events into service reports and ad events. OnAdExecuted and Click
 * are the entry points; the impression flag is shared by both ways into Impress, the direct call
 * and a confirmed show.
 */
#include "framework/crosspromo/WebViewAd.h"

#include "framework/core/Core.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"
#include "framework/crosspromo/AsyncPass.h"
#include "framework/crosspromo/CrossPromoService.h"

#include <nlohmann/json.hpp>

namespace Norvel::CrossPromo {

WebViewAd::WebViewAd(AdUnit kind, std::string identifier, std::string localHostAssetUrl,
                     std::string localContentAssetUrl, DisplayedAdInfo info)
    : kind_(kind),
      identifier_(std::move(identifier)),
      localHostAssetUrl_(std::move(localHostAssetUrl)),
      localContentAssetUrl_(std::move(localContentAssetUrl)),
      currentlyDisplayedAdInfo_(std::move(info)) {}

bool WebViewAd::CanBeUsed() const {
  if (!isDestroyed_) return true;
  // Raise may return, depending on the policy, so callers must still stop on false.
  Exceptions::Raise(InvalidOperationException(std::string(kDisposedMessage)));
  return false;
}

std::string WebViewAd::DisplayContent() const {
  nlohmann::json content = nlohmann::json::object();
  content[std::string(kAssetPathKey)] = localContentAssetUrl_;
  return content.dump();
}

void WebViewAd::Impress() {
  // exchange sets the flag and returns its old value in one atomic step, so just one of several
  // concurrent calls goes on.
  if (impressionTracked_.exchange(true)) return;
  if (auto* service = Core::GetService<CrossPromoService>()) service->ExecuteImpression(kind_, currentlyDisplayedAdInfo_);
}

void WebViewAd::OnAdExecuted(bool success) {
  if (success) {
    // Handlers of Shown already find impressionTracked() true.
    Impress();
    Shown.Invoke();
  } else {
    ShowFailed.Invoke();
  }
}

namespace {
engine::Task<void> ClickPass(std::shared_ptr<WebViewAd> ad) {
  try {
    if (auto* service = Core::GetService<CrossPromoService>())
      co_await service->ExecuteClickAsync(ad->kind(), ad->currentlyDisplayedAdInfo());
    // Raised after the report has finished; a report that throws skips it.
    ad->Clicked.Invoke();
  } catch (const std::exception& e) {
    Log::ErrorFormat("[CP] Exception during click.\n{0}", std::string(e.what()));
  }
}
}  // namespace

void WebViewAd::Click() {
  // The pass owns a reference, so the ad outlives a click still being reported.
  auto self = shared_from_this();
  RunPass([self] { return ClickPass(self); });
}

}  // namespace Norvel::CrossPromo
