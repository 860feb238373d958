/*
 * Carries out what follows a click or an impression: resolving a tracking address, opening it or
 * calling it. The outcome is told by the returned bool, where false means the caller may try its
 * next target. Requests go through one helper coroutine, and a fresh client is made for each, so
 * overlapping passes share no transfer state. Opening an address is left to the engine's
 * application layer.
 */
#include "framework/crosspromo/ClickTargets.h"

#include "engine/core/Application.h"
#include "framework/core/Log.h"
#include "framework/crosspromo/Url.h"
#include "platform/http/WebRequestTask.h"

namespace Norvel::CrossPromo {

namespace {
// The client is shared with the pass so that a target dropped meanwhile does not take it away.
engine::Task<Web::WebResult> Get(std::shared_ptr<Web::CoreWebClient> client, std::string url, bool follow) {
  // The request is a local of the coroutine, so it stays in the frame until the awaited transfer
  // has ended.
  const Web::WebRequest request{.method = "GET", .url = std::move(url), .followRedirects = follow};
  co_return co_await Web::SendTask(*client, request);
}
}  // namespace

engine::Task<bool> RedirectAndOpenStoreClickTarget::ExecuteClick(AdUnit, DisplayedAdInfo adInfo) {
  try {
    if (!Url::Parse(adInfo.clickTrackingUrl)) co_return false;
    auto client = std::make_shared<Web::CoreWebClient>();
    const Web::WebResult result = co_await Get(client, adInfo.clickTrackingUrl, false);
    if (!result.hasResponse) co_return false;  // unreachable: the next target opens the address
    std::string target = adInfo.clickTrackingUrl;
    // Only a 302 replaces the address. With a 200, for instance, target stays the tracking address
    // and that is what gets opened.
    if (result.response.statusCode == 302) {
      auto location = result.response.GetHeader("Location");
      if (!location) co_return false;
      target = *location;
    }
    const auto url = Url::Parse(target);
    if (!url) co_return false;  // a relative or malformed Location
    // For a store page only the query is kept and put behind the market scheme, which leads to the
    // store app; other addresses are opened unchanged.
    const std::string open =
        url->host.find(kStoreHost) != std::string::npos ? std::string(kMarketDetails) + url->query : target;
    // An address the opener refuses (not http, https or a store link) leaves the click to the next target.
    co_return engine::Application::OpenURL(open);
  } catch (...) {
    // Failures of whatever type become false, so the click can still fall through to a lower
    // priority target.
    co_return false;
  }
}

engine::Task<bool> DefaultClickTarget::ExecuteClick(AdUnit, DisplayedAdInfo adInfo) {
  if (adInfo.clickTrackingUrl.empty()) co_return false;
  co_return engine::Application::OpenURL(adInfo.clickTrackingUrl);
}

// Attempts follow one another without a pause. With answers 500, 404 and 204, two warnings are
// logged and the third attempt returns true.
engine::Task<bool> DefaultImpressionTarget::ExecuteImpression(AdUnit, DisplayedAdInfo adInfo) {
  if (adInfo.impressionTrackingUrl.empty()) co_return false;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    try {
      auto client = std::make_shared<Web::CoreWebClient>();
      const Web::WebResult result = co_await Get(client, adInfo.impressionTrackingUrl, true);
      const long status = result.response.statusCode;
      if (result.hasResponse && status >= 200 && status < 300) co_return true;
      // Transfer and HTTP errors count as ordinary failures and get just the attempt warning
      // below; other kinds are logged with their message as well.
      if (result.error && result.error->kind != Web::WebErrorKind::Transfer && result.error->kind != Web::WebErrorKind::Http)
        Log::WarningFormat("[cp] Unexpected exception when sending impression.\n{0}", result.error->message);
    } catch (const std::exception& e) {
      Log::WarningFormat("[cp] Unexpected exception when sending impression.\n{0}", std::string(e.what()));
    }
    Log::WarningFormat("[cp] Can't execute impression request on attempt {0} of 3.", attempt);
  }
  co_return false;
}

}  // namespace Norvel::CrossPromo
