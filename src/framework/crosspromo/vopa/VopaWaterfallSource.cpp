/*
 * Asks the ad server for its queue of creatives and hands each returned list to the controller of
 * its ad unit kind. Initialize fills a shared State and looks at the advertising-identifier
 * consent: a grant fetches the identifier before the query, a denial queries at once, and an
 * unknown status waits for a change. The query is a coroutine with a limited number of attempts,
 * whose answer is parsed, turned into waterfall entries and delivered. The coroutines hold State
 * and not the source, so after Deinitialize a late answer finds no controller getter and is
 * dropped with a log entry.
 */
#include "framework/crosspromo/vopa/VopaWaterfallSource.h"

#include "engine/core/LogText.h"

#include "framework/crosspromo/vopa/VopaIdentifier.h"

#include "framework/core/Config.h"
#include "framework/core/Core.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"
#include "framework/crosspromo/AsyncPass.h"
#include "framework/crosspromo/BannerController.h"
#include "framework/crosspromo/HttpStatusName.h"
#include "framework/crosspromo/Url.h"
#include "framework/privacy/IApplicationMetadataService.h"
#include "framework/privacy/IConsentService.h"
#include "framework/privacy/SystemLocaleProvider.h"
#include "platform/http/WebRequestTask.h"

namespace Norvel::CrossPromo::Vopa {

using Privacy::ConsentStatus;
using Privacy::ConsentType;
using Privacy::IConsentService;

namespace {

using StatePtr = std::shared_ptr<VopaWaterfallSource::State>;

constexpr std::string_view kNoConsentService =
    "[vopa] Consent Service implementation is not available in project. App might be liable for using IDFA "
    "w/o consent.";

// Looks the controller up at delivery time instead of earlier, because Deinitialize may have
// cleared the getter while the request was running. In that case the entries are dropped and an
// error is logged.
void DeliverWaterfall(const StatePtr& state, AdUnit kind, std::vector<WaterfallEntry> entries) {
  IAdUnitController* controller = state->getAdController ? state->getAdController(kind) : nullptr;
  if (!controller) {
    Log::Error("[vopa] Could not communicate with Ad Controller to set waterfalls data");
    return;
  }
  controller->SetWaterfallsData(entries);
}

// Fills in what all kinds have in common. The host page, the content address and the creation id
// depend on the kind and are left to the two callers.
WaterfallEntry EntryFor(const QueueResponseElement& e) {
  WaterfallEntry entry;
  entry.internalId = e.appId;
  entry.targetPlacement = "default";
  entry.impressionUrl = e.impressionUrl;
  entry.clickUrl = e.clickUrl;
  entry.displayName = e.appName;
  entry.mediaType = e.mediaType;
  return entry;
}

void ProcessBannersResponse(const StatePtr& state, const std::vector<QueueResponseElement>& elements) {
  // The comparison is strict: a width of 700 still takes the standard image, while 728 takes the
  // iPad one. The choice is made once for the whole list.
  const bool wide = BannerController::GetSupportedBannerSize().x > 700;
  std::vector<WaterfallEntry> entries;
  for (const auto& e : elements) {
    WaterfallEntry entry = EntryFor(e);
    const std::string& image = wide ? e.banner.ipadBannerUrl : e.banner.standardBannerUrl;
    // Banners share one host page from the configuration, unlike interstitial and rewarded ads,
    // which bring their own. Without a config node the address is empty.
    entry.hostAssetUrl = state->configNode ? state->configNode->bannerHtmlContainer : std::string();
    // The banner image goes under the key "video" too, so both kinds of entry name their main
    // asset alike.
    entry.contentAssetsUrl = {{"video", image}};
    entry.creationId = image;
    entries.push_back(std::move(entry));
  }
  DeliverWaterfall(state, AdUnit::Banner, std::move(entries));
}

void ProcessVideoResponse(const StatePtr& state, AdUnit kind, const std::vector<QueueResponseElement>& elements) {
  std::vector<WaterfallEntry> entries;
  for (const auto& e : elements) {
    WaterfallEntry entry = EntryFor(e);
    // Embedded squares get no host page here; the field keeps its default value.
    if (kind != AdUnit::EmbeddedSquare) entry.hostAssetUrl = e.video.htmlUrl;
    entry.contentAssetsUrl = {{"video", e.video.videoUrl}};
    entry.creationId = e.video.videoUrl;
    entries.push_back(std::move(entry));
  }
  DeliverWaterfall(state, kind, std::move(entries));
}

// Runs inside the try block of QueryForAdUnitsQueue, so whatever is thrown here or by the parser
// is logged there and ends the query without another attempt.
void ProcessQueueResponse(const StatePtr& state, const std::string& responseText) {
  const auto response = QueueResponse::Parse(responseText);
  if (!response) {
    Log::Warning("[vopa] Queue response was successful, but the response body is null!");
    return;
  }
  // A different app id is only reported and the answer is still used. The id is escaped because it
  // is the server's text going into the log.
  if (response->appId != state->appId)
    Log::WarningFormat("[vopa] Queue response has a different app id than queried!. Queried: `{0}` Got: `{1}`",
                       state->appId, engine::logtext::Escape(response->appId));
  if (!response->queueAdUnits) throw std::runtime_error("The queue response has no \"ad_units\".");
  const QueueAdUnits& units = *response->queueAdUnits;
  // Without a config node all four kinds are processed.
  struct Flags {
    bool banners = true, embeddedSquares = true, interstitials = true, rewarded = true;
  } flags;
  if (state->configNode) {
    // The values are assigned by position, so their order must match the declaration order in
    // Flags; swapping two would silently exchange the kinds.
    flags = {state->configNode->queryForBanners, state->configNode->queryForEmbeddedSquare,
             state->configNode->queryForInterstitials, state->configNode->queryForRewarded};
  }
  // A missing list and an empty one are treated alike: a warning is logged and the controller is
  // not called. If "banner" has two elements and "rewarded" is [], the banner controller gets two
  // entries and the rewarded one hears nothing.
  auto present = [](const auto& list) { return list && !list->empty(); };
  if (flags.banners) {
    if (present(units.banners))
      ProcessBannersResponse(state, *units.banners);
    else
      Log::Warning("[vopa] Response for banners was successful, but the queue is empty!");
  }
  if (flags.embeddedSquares) {
    if (present(units.embeddedSquares))
      ProcessVideoResponse(state, AdUnit::EmbeddedSquare, *units.embeddedSquares);
    else
      Log::Warning("[vopa] Response for embedded squares was successful, but the queue is empty!");
  }
  if (flags.interstitials) {
    if (present(units.interstitials))
      ProcessVideoResponse(state, AdUnit::Interstitial, *units.interstitials);
    else
      Log::Warning("[vopa] Response for interstitials was successful, but the queue is empty!");
  }
  if (flags.rewarded) {
    if (present(units.rewarded))
      ProcessVideoResponse(state, AdUnit::Rewarded, *units.rewarded);
    else
      Log::Warning("[vopa] Response for rewarded was successful, but the queue is empty!");
  }
}

// The parameters are values because the coroutine goes on after its caller has returned. With
// three attempts and a delay of 3 seconds, a server that keeps answering 500 gets three requests
// with two waits between them, 6 seconds of waiting in all.
engine::Task<void> QueryForAdUnitsQueue(StatePtr state, std::string address, std::string body) {
  try {
    for (int attempt = 1; attempt <= VopaWaterfallSource::kAttempts; ++attempt) {
      Log::InfoFormat("Querying {0} on attempt {1} of {2}", engine::logtext::Escape(address), attempt,
                      VopaWaterfallSource::kAttempts);
      auto client = std::make_shared<Web::CoreWebClient>();
      // The address and body are copied for each attempt, so both are still there for the next one
      // and for the log of a refused request.
      const Web::WebRequest request{.method = "POST",
                                    .url = address,
                                    .headers = {{"Content-Type", "application/json"}},
                                    .body = body};
      const Web::WebResult result = co_await Web::SendTask(*client, request);
      // The catch lies outside the loop, so this throw ends the query at once. Only attempts that
      // got a response can be repeated.
      if (!result.hasResponse) {
        throw std::runtime_error(result.error ? result.error->message : std::string("The request was cancelled."));
      }
      const long status = result.response.statusCode;
      // The same body would be sent each time, so a request the server calls malformed is not
      // repeated.
      if (status == 400) {
        // The request carries the advertising id, and the answer is the server's text of any length.
        Log::Error("[vopa] Bad Request. No retry attempts will be made.\nRequest sent:" +
                   engine::logtext::Body(body) + "\nResponse received:" + engine::logtext::Body(result.response.body));
        co_return;
      }
      // A transfer that broke off (an answer over the size limit, an over-long header, a body shorter than
      // its Content-Length) is a failed attempt like an error status, whatever its status line said.
      if (status >= 200 && status < 300 && !result.error) {
        // Tested before parsing, since a 204 has no body and would otherwise be reported as an
        // answer that is null.
        if (status == 204) {
          Log::Info("[vopa] queue request was successful, but no content is available for this app.");
          co_return;
        }
        ProcessQueueResponse(state, result.response.body);
        co_return;
      }
      Log::WarningFormat(
          "[vopa] Could not fetch data from server on attempt {0} of {1}. Http return code: {2}. Waiting {3} "
          "seconds to retry.",
          attempt, VopaWaterfallSource::kAttempts, HttpStatusName(status),
          static_cast<int>(VopaWaterfallSource::kRetryDelaySeconds));
      // Leaves before the wait below, so the last failure is not followed by a pointless delay.
      if (attempt == VopaWaterfallSource::kAttempts) {
        Log::ErrorFormat("[vopa] Could not fetch queue data after {0} failed attempts.", VopaWaterfallSource::kAttempts);
        co_return;
      }
      co_await engine::WaitForSecondsRealtime{VopaWaterfallSource::kRetryDelaySeconds};
    }
  } catch (const std::exception& e) {
    Log::ErrorFormat("[vopa] Exception during communication with server.\n{0}", std::string(e.what()));
  }
}

// Checks and builds everything synchronously and starts the coroutine only at the end. Each early
// return logs its reason and sends nothing.
void QueryServiceForAds(const StatePtr& state) {
  if (state->appId.empty()) {
    Log::Warning("[vopa] App Id is not set in Vopa Config Node. Won't query service for ads.");
    return;
  }
  // `node` may refer to this local, so it must be declared first and live as long as the
  // reference. The pass started below captures finished strings and never refers to it.
  const VopaConfigNode defaults;
  const VopaConfigNode& node = state->configNode ? *state->configNode : defaults;
  QueuePayload payload;
  // The names are the keys under which ReadElements later looks for the lists. With only banners
  // and embedded squares switched on, the request carries ["banner", "video"].
  if (node.queryForBanners) payload.adUnits.emplace_back("banner");
  if (node.queryForEmbeddedSquare) payload.adUnits.emplace_back("video");
  if (node.queryForInterstitials) payload.adUnits.emplace_back("interstitial");
  if (node.queryForRewarded) payload.adUnits.emplace_back("rewarded");
  if (payload.adUnits.empty()) {
    Log::Warning(
        "[vopa] There's no ad unit for which 'Use' is marked as 'true' in the Vopa Config Node. Won't query "
        "service for ads.");
    return;
  }
  // The identifier is taken from State as it stands at this moment, which is why
  // GetIdfaAndRequestAds stores it before calling.
  payload.idfa = state->idfa;
  payload.idfv = state->idfv;
  payload.appId = state->appId;
  payload.regionCode = Metadata::SystemLocaleProvider::RegionInfo().TwoLetterISORegionName();
  payload.deviceLanguage = Metadata::SystemLocaleProvider::CultureInfo().TwoLetterISOLanguageName();
  const auto url = Url::Parse(node.serviceUrl);
  // No try block surrounds this code, so a bad address is logged and ends the call instead of
  // being thrown.
  if (!url) {
    Log::ErrorFormat("[vopa] Exception during communication with server.\n{0}",
                     "The service address '" + node.serviceUrl + "' is not an absolute http(s) address.");
    return;
  }
  std::string address = url->WithPath(VopaWaterfallSource::kQueuePath);
  std::string body = payload.ToJson().dump();
  // Everything is captured by value because this function's locals are gone when the coroutine
  // resumes.
  RunPass([state, address, body] { return QueryForAdUnitsQueue(state, address, body); });
}

engine::Task<void> GetIdfaAndRequestAds(StatePtr state) {
  const auto idfa = co_await FetchAdvertisingIdentifier(true);
  if (!idfa) co_return;  // the fetch failed: no query
  // Must come before the query, which reads the identifier from State and not from an argument.
  state->idfa = *idfa;
  QueryServiceForAds(state);
}

}  // namespace

// Deinitialize() unsubscribes; by the time the source is destroyed the consent service may be gone.
VopaWaterfallSource::~VopaWaterfallSource() = default;

// State is filled before consent is looked at, because a denied status starts the query within
// this very call and needs the app id and the configuration.
void VopaWaterfallSource::Initialize(AdControllerGetter getAdController) {
  state_->getAdController = std::move(getAdController);
  state_->configNode = Core::Config().GetConfigNode<VopaConfigNode>(VopaConfigNode::ConfigKey);
  // Without the metadata service the app id stays as it was, empty on a first start, and an empty
  // id makes QueryServiceForAds stop with a warning.
  if (auto* metadata = Core::GetService<Metadata::IApplicationMetadataService>())
    state_->appId = metadata->StoreApplicationIdentifier();
  state_->idfv.reset();
  Log::Info("Initializing vopa waterfall source");
  if (auto* consent = Core::GetService<IConsentService>()) {
    ProcessConsentStatus(consent->GetConsentStatus(ConsentType::AdvertisingIdentifier));
  } else {
    Log::Warning(kNoConsentService);
    auto state = state_;
    RunPass([state] { return GetIdfaAndRequestAds(state); });
  }
}

// Does not stop a running query. It clears the getter, so a later answer cannot reach the
// controllers, and releases the configuration.
void VopaWaterfallSource::Deinitialize() {
  Unsubscribe();
  state_->getAdController = nullptr;
  state_->configNode.reset();
}

// Decides the next step for a status, both at the start and after a change. Unknown sends nothing
// and waits for the handler; Granted fetches the identifier first; Denied queries without fetching
// one. A value outside the enum passes the switch and is raised as an error.
void VopaWaterfallSource::ProcessConsentStatus(ConsentStatus status) {
  auto state = state_;
  switch (status) {
    case ConsentStatus::Unknown:
      if (auto* consent = Core::GetService<IConsentService>()) {
        consent->ConsentStatusChanged.Add(this, &VopaWaterfallSource::ConsentServiceOnConsentStatusChanged);
        // Set only where a handler was really added, so Unsubscribe never tries to remove one that
        // is not there.
        state_->subscribed = true;
      }
      return;
    case ConsentStatus::Granted:
      RunPass([state] { return GetIdfaAndRequestAds(state); });
      return;
    case ConsentStatus::Denied:
      QueryServiceForAds(state);
      return;
  }
  Exceptions::Raise(ArgumentOutOfRangeException("status", "Not a consent status."));
}

// Unsubscribes first because ProcessConsentStatus adds the handler again if the status is still
// Unknown; otherwise it would be registered twice. Once the status is Granted or Denied the
// handler stays removed, so later changes start no second query.
void VopaWaterfallSource::ConsentServiceOnConsentStatusChanged(ConsentType consentType, ConsentStatus status) {
  if (consentType != ConsentType::AdvertisingIdentifier) return;
  Unsubscribe();
  ProcessConsentStatus(status);
}

// May be called at any time: without a subscription it returns at once. The flag is cleared even
// if the consent service no longer exists.
void VopaWaterfallSource::Unsubscribe() {
  if (!state_->subscribed) return;
  state_->subscribed = false;
  if (auto* consent = Core::GetService<IConsentService>())
    consent->ConsentStatusChanged.Remove(this, &VopaWaterfallSource::ConsentServiceOnConsentStatusChanged);
}

// The arguments are unnamed because none of them is used. The result is a non-null object whose
// strings are null and whose numbers are zero.
engine::Task<std::shared_ptr<IAdSignature>> VopaWaterfallSource::GetSkAdNetworkSignatureAsync(std::string, AdUnit,
                                                                                             std::uint16_t) {
  co_return std::make_shared<SignResponse>();
}

}  // namespace Norvel::CrossPromo::Vopa
