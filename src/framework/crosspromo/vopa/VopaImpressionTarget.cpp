/*
 * Sends a "display" event to the server for a shown creative that has no impression address of its
 * own. Initialize and the consent handler start a background fetch that writes the advertising
 * identifier into a shared State; ExecuteImpression later reads that State, checks consent again
 * and posts the event. Initialize has to run first, since it fills in the app id that goes with
 * each event. Deinitialize ends the consent subscription, while a fetch still under way keeps
 * State alive by itself.
 */
#include "framework/crosspromo/vopa/VopaImpressionTarget.h"

#include "framework/crosspromo/vopa/VopaIdentifier.h"

#include "engine/core/Application.h"
#include "framework/core/Config.h"
#include "framework/core/Core.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"
#include "framework/crosspromo/AsyncPass.h"
#include "framework/crosspromo/HttpStatusName.h"
#include "framework/crosspromo/Url.h"
#include "framework/crosspromo/vopa/VopaConfigNode.h"
#include "framework/privacy/IConsentService.h"
#include "platform/http/WebRequestTask.h"

namespace Norvel::CrossPromo::Vopa {

using Privacy::ConsentStatus;
using Privacy::ConsentType;
using Privacy::IConsentService;

namespace {

using StatePtr = std::shared_ptr<VopaImpressionTarget::State>;

// An enum class can hold a number that none of its enumerators names, so both consent paths and
// ExecuteImpression test for that before relying on a status.
bool IsKnown(ConsentStatus s) {
  return s == ConsentStatus::Unknown || s == ConsentStatus::Granted || s == ConsentStatus::Denied;
}

// The pointer is taken by value so that the coroutine's own copy keeps State alive across the
// wait, even if the target is destroyed meanwhile. An empty result leaves the stored identifier as
// it was.
engine::Task<void> FetchIdentifier(StatePtr state) {
  if (auto idfa = co_await FetchAdvertisingIdentifier(false)) state->idfa = *idfa;
}

// The views point at string literals, so they stay valid after the return. A value outside the
// enum gives an empty name; ExecuteImpression rejects such a value before it calls this.
std::string_view PlacementName(AdUnit adUnit) {
  switch (adUnit) {
    case AdUnit::EmbeddedSquare: return "default";
    case AdUnit::Banner: return "banner";
    case AdUnit::Interstitial: return "interstitial";
    case AdUnit::Rewarded: return "rewarded";
  }
  return {};
}

// Never fails its caller: every outcome is logged.
engine::Task<void> SendRequest(std::string body) {
  try {
    const auto node = Core::Config().GetConfigNode<VopaConfigNode>(VopaConfigNode::ConfigKey);
    const std::string serviceUrl = node ? node->serviceUrl : std::string(VopaConfigNode::kDevelopmentServiceUrl);
    const auto url = Url::Parse(serviceUrl);
    // Thrown inside the try, so a bad address ends up in the log as a client-side failure and does
    // not reach ExecuteImpression.
    if (!url) throw std::invalid_argument("The service address '" + serviceUrl + "' is not an absolute address.");
    auto client = std::make_shared<Web::CoreWebClient>();
    // The body is copied, not moved, because the error log below still needs it once the request
    // has ended.
    const Web::WebRequest request{.method = "POST",
                                  .url = url->WithPath(VopaImpressionTarget::kEventPath),
                                  .headers = {{"Content-Type", "application/json"}},
                                  .body = body};
    const Web::WebResult result = co_await Web::SendTask(*client, request);
    // No response means the transfer itself failed, or was cancelled when no error is attached.
    // There is no status to judge, so this returns before the check below.
    if (!result.hasResponse) {
      const std::string message = result.error ? result.error->message : std::string("cancelled");
      Log::WarningFormat("[vopa] Failed to send impression event.\nException:{0}\nMessage:\n{1}",
                         std::string("CoreWebClient"), message);
      co_return;
    }
    const long status = result.response.statusCode;
    // A 204 counts as delivered, while a 302 or 404 is logged together with the payload. The event
    // is not sent again.
    if (status < 200 || status >= 300)
      Log::ErrorFormat("[vopa] Impression event failed server-side.\nHttp code:{0}\nMessage:\n{1}\nPayload: {2}",
                       HttpStatusName(status), result.response.body, body);
  } catch (const std::exception& e) {
    Log::ErrorFormat("[vopa] Impression event failed client-side.\nException:{0}\nMessage:\n{1}",
                     std::string(typeid(e).name()), std::string(e.what()));
  }
}

}  // namespace

// The service de-initialises its targets; the consent service may already be gone by the time a target
// is destroyed, so the destructor does not look for it.
VopaImpressionTarget::~VopaImpressionTarget() = default;

void VopaImpressionTarget::Initialize() {
  state_->appId = engine::Application::identifier();
  state_->idfv.reset();
  if (auto* consent = Core::GetService<IConsentService>()) {
    // Listening comes first: a status the policy throws for must not leave the target deaf to changes.
    consent->ConsentStatusChanged.Add(this, &VopaImpressionTarget::ConsentServiceOnConsentStatusChanged);
    // Remembers that a handler was added, so that Deinitialize removes it only in that case.
    subscribed_ = true;
    const ConsentStatus status = consent->GetConsentStatus(ConsentType::AdvertisingIdentifier);
    // With Unknown or Denied nothing is fetched, and the stored identifier stays as it is until
    // the handler sees a grant.
    if (status == ConsentStatus::Granted)
      RequestAdvertisingIdentifier();
    else if (!IsKnown(status))
      Exceptions::Raise(ArgumentOutOfRangeException("status", "Not a consent status."));
  } else {
    Log::Warning(
        "[vopa] Consent Service implementation is not available in project. App might be liable for using IDFA "
        "w/o consent.");
    RequestAdvertisingIdentifier();
  }
}

// The flag is cleared before the service is looked up, so a second call does nothing, and a
// service that is already gone is simply skipped.
void VopaImpressionTarget::Deinitialize() {
  if (!subscribed_) return;
  subscribed_ = false;
  if (auto* consent = Core::GetService<IConsentService>())
    consent->ConsentStatusChanged.Remove(this, &VopaImpressionTarget::ConsentServiceOnConsentStatusChanged);
}

// The lambda captures a copy of the shared pointer instead of `this`, so the pass does not depend
// on the target's lifetime.
void VopaImpressionTarget::RequestAdvertisingIdentifier() {
  auto state = state_;
  RunPass([state] { return FetchIdentifier(state); });
}

// Analytics changes need no handling here because ExecuteImpression reads that status for each
// impression. A denial does not erase the stored identifier; it is replaced when an event is
// built.
void VopaImpressionTarget::ConsentServiceOnConsentStatusChanged(ConsentType consentType, ConsentStatus status) {
  if (consentType != ConsentType::AdvertisingIdentifier) return;
  if (status == ConsentStatus::Granted)
    RequestAdvertisingIdentifier();
  else if (!IsKnown(status))
    Exceptions::Raise(ArgumentOutOfRangeException("status", "Not a consent status."));
}

// False means that nothing was sent. True means that the attempt has ended, even if the server
// refused it, since SendRequest logs such failures and does not report them.
engine::Task<bool> VopaImpressionTarget::ExecuteImpression(AdUnit adUnit, DisplayedAdInfo adInfo) {
  if (!adInfo.impressionTrackingUrl.empty()) co_return false;
  std::string idfa = state_->idfa;
  if (auto* consent = Core::GetService<IConsentService>()) {
    // Only an explicit denial stops the event; an Unknown analytics status lets it through.
    if (consent->GetConsentStatus(ConsentType::Analytics) == ConsentStatus::Denied) co_return false;
    const ConsentStatus status = consent->GetConsentStatus(ConsentType::AdvertisingIdentifier);
    if (!IsKnown(status)) throw ArgumentOutOfRangeException("status", "Not a consent status.");
    // Here Unknown is treated like Denied: the event still goes out, but with kDefaultIdfa in
    // place of the stored identifier.
    if (status != ConsentStatus::Granted) idfa = std::string(kDefaultIdfa);
  }
  if (!IsValid(adUnit)) throw ArgumentOutOfRangeException("adUnit", "Not an ad unit kind.");
  EventPayload payload;
  payload.appId = state_->appId;
  payload.idfa = idfa;
  payload.idfv = state_->idfv;
  payload.eventType = "display";
  payload.adUnitType = std::string(PlacementName(adUnit));
  payload.promotedAppId = adInfo.promotedAppId;
  payload.promotedAppName = adInfo.promotedAppName;
  payload.promotedAppType = adInfo.promotedMediaType;
  // Entries built by VopaWaterfallSource carry their image or video address in the field of this
  // name, which is why it is sent as the asset.
  payload.assetUrl = adInfo.creationId;
  payload.clickTrackingUrl = adInfo.clickTrackingUrl;
  co_await SendRequest(payload.ToJson().dump());
  co_return true;
}

}  // namespace Norvel::CrossPromo::Vopa
