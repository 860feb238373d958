/*
 * Ties the parts of cross promotion together: it reads the configuration, creates the waterfall
 * source and the targets by registered name, and starts and stops the controllers. Requests for
 * ads are routed by ad unit kind to one of four controllers, which call back through the host
 * interface for the filter and the downloads. Impressions and clicks walk a priority-ordered
 * target list until one target reports success. These walks are coroutines working on copies of
 * the list, so they do not depend on the service staying initialised.
 */
#include "framework/crosspromo/CrossPromoService.h"

#include "framework/core/Config.h"
#include "framework/core/Core.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"
#include "framework/crosspromo/AsyncPass.h"
#include "framework/privacy/PrivacyTypeRegistry.h"

#include <algorithm>

namespace Norvel::CrossPromo {

using Privacy::FactoryRegistry;

// The controllers get a reference to the service while it is still being built, and before the
// filter member is set, so their constructors must not call back into it.
CrossPromoService::CrossPromoService()
    : downloadManager_(std::make_unique<Norvel::CrossPromo::AssetsDownloadManager>()),
      embeddedSquareController_(std::make_unique<EmbeddedSquareController>(*this)),
      interstitialController_(std::make_unique<InterstitialController>(*this)),
      bannerController_(std::make_unique<BannerController>(*this)),
      rewardedController_(std::make_unique<RewardedController>(*this)),
      adFilter_(std::make_shared<LocalAdFilter>()) {}

CrossPromoService::~CrossPromoService() = default;

namespace {
// One flag for the whole process, false until set; RegisterCrossPromoTypes reads it when it runs.
bool& AutomaticCreation() {
  static bool value = false;
  return value;
}
}  // namespace

void CrossPromoService::SetCreatedAutomatically(bool value) { AutomaticCreation() = value; }
bool CrossPromoService::CreatedAutomatically() { return AutomaticCreation(); }

// Returns true even when no source can be made; success is told apart by isInitialized_. Without a
// configuration node the defaults apply, and since their waterfallsSource is empty, that case ends
// at the first error.
bool CrossPromoService::Initialize() {
  configNode_ = Core::Config().GetConfigNode<CrossPromoConfigNode>(CrossPromoConfigNode::ConfigKey);
  if (!configNode_) configNode_ = std::make_shared<CrossPromoConfigNode>();
  downloadManager_->SetMaximumActiveDownloads(configNode_->maximumConcurrentDownloads);
  if (configNode_->waterfallsSource.empty()) {
    Log::Error(kNoSourceError);
    return true;  // the service stays registered but uninitialised: no cross promotion this run
  }
  const auto* entry = FactoryRegistry<IWaterfallsSource>::Find(configNode_->waterfallsSource);
  std::unique_ptr<IWaterfallsSource> source = entry ? entry->create() : nullptr;
  if (!source) {
    Log::Error(kSourceNotAssignableError);
    return true;
  }
  waterfallsSource_ = std::move(source);
  // Deinitialize stops the targets, controllers and filter only when this is set, so a start that
  // returned early above has nothing of theirs to undo.
  isInitialized_ = true;

  for (const auto& e : FactoryRegistry<IImpressionTarget>::All()) {
    std::shared_ptr<IImpressionTarget> target = e.create();
    target->Initialize();
    impressionTargets_.push_back(std::move(target));
  }
  // Higher priority comes first, and the stable sort keeps registry order between equal
  // priorities.
  std::stable_sort(impressionTargets_.begin(), impressionTargets_.end(),
                   [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
  for (const auto& e : FactoryRegistry<IClickTarget>::All()) {
    std::shared_ptr<IClickTarget> target = e.create();
    target->Initialize();
    clickTargets_.push_back(std::move(target));
  }
  std::stable_sort(clickTargets_.begin(), clickTargets_.end(),
                   [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });

  if (adFilter_) adFilter_->Initialize();
  embeddedSquareController_->Initialize();
  bannerController_->Initialize();
  interstitialController_->Initialize();
  rewardedController_->Initialize();
  // The source starts last, because the lookup it receives hands out controllers that must already
  // be running. The lookup captures this, so it must not be called once the service is gone.
  waterfallsSource_->Initialize([this](AdUnit kind) -> IAdUnitController* { return GetAdUnitController(kind); });
  return true;
}

// The source is stopped first, while the controllers it feeds are still up; pending downloads are
// dropped after the controllers have ended.
void CrossPromoService::Deinitialize() {
  if (waterfallsSource_) waterfallsSource_->Deinitialize();
  if (isInitialized_) {
    for (auto& t : impressionTargets_) t->Deinitialize();
    impressionTargets_.clear();
    for (auto& t : clickTargets_) t->Deinitialize();
    clickTargets_.clear();
    embeddedSquareController_->Deinitialize();
    bannerController_->Deinitialize();
    interstitialController_->Deinitialize();
    rewardedController_->Deinitialize();
    if (adFilter_) adFilter_->Deinitialize();
    downloadManager_->StopAllDownloads();
  }
  // From here on the ad requests without a placement answer null or false, and configuration
  // lookups fall back to the defaults.
  configNode_.reset();
  isInitialized_ = false;
}

AdUnitControllerBase* CrossPromoService::GetAdUnitController(AdUnit adUnit) {
  switch (adUnit) {
    case AdUnit::EmbeddedSquare: return embeddedSquareController_.get();
    case AdUnit::Banner: return bannerController_.get();
    case AdUnit::Interstitial: return interstitialController_.get();
    case AdUnit::Rewarded: return rewardedController_.get();
  }
  Exceptions::Raise(ArgumentOutOfRangeException("adUnit", "Not an ad unit kind."));
  // Reached when the exception policy lets Raise return, so callers have to check for null.
  return nullptr;
}

const AdUnitConfiguration& CrossPromoService::GetAdUnitConfiguration(AdUnit adUnit) const {
  // Static because a reference into it is returned; a local node would be destroyed on return.
  // References into configNode_ last only as long as that node does.
  static const CrossPromoConfigNode defaults;
  const CrossPromoConfigNode& node = configNode_ ? *configNode_ : defaults;
  switch (adUnit) {
    case AdUnit::EmbeddedSquare: return node.embeddedSquareConfiguration;
    case AdUnit::Banner: return node.bannerConfiguration;
    case AdUnit::Interstitial: return node.interstitialConfiguration;
    case AdUnit::Rewarded: return node.rewardedConfiguration;
  }
  Exceptions::Raise(ArgumentOutOfRangeException("adUnit", "Not an ad unit kind."));
  return defaults.bannerConfiguration;
}

std::optional<AdUnit> CrossPromoService::ConvertTypeToAdUnit(std::string_view typeName) {
  for (AdUnit kind : {AdUnit::Banner, AdUnit::EmbeddedSquare, AdUnit::Interstitial, AdUnit::Rewarded})
    if (AdUnitName(kind) == typeName) return kind;
  // An unknown name yields nullopt if Raise returns. The comparison is exact, so "banner" does not
  // match "Banner".
  Exceptions::Raise(ArgumentException("type", "Unsupported ad type: " + std::string(typeName)));
  return std::nullopt;
}

std::shared_ptr<IAd> CrossPromoService::GetAd(AdUnit adUnit) {
  if (!configNode_) return nullptr;  // the forms without a placement need the configuration
  return GetAd(adUnit, GetAdUnitConfiguration(adUnit).defaultPlacementIdentifier);
}

std::shared_ptr<IAd> CrossPromoService::GetAd(AdUnit adUnit, const std::string& placement) {
  auto* controller = GetAdUnitController(adUnit);
  return controller ? controller->GetAdForPlacement(placement) : nullptr;
}

bool CrossPromoService::IsAdAvailable(AdUnit adUnit) {
  if (!configNode_) return false;
  return IsAdAvailable(adUnit, GetAdUnitConfiguration(adUnit).defaultPlacementIdentifier);
}

bool CrossPromoService::IsAdAvailable(AdUnit adUnit, const std::string& placement) {
  // An empty placement is refused here, whereas GetAd passes it on to the controller.
  if (placement.empty()) return false;
  auto* controller = GetAdUnitController(adUnit);
  return controller && controller->IsAdAvailableForPlacement(placement);
}

// With no filter set the answer is false, so a null filter blocks creatives rather than letting
// them through.
bool CrossPromoService::CanShowAd(const AdFilterArgs& args) { return adFilter_ && adFilter_->CanShowAd(args); }

// Static, with parameters taken by value, so the frame owns all it needs and never touches the
// service after a suspension.
engine::Task<void> CrossPromoService::ImpressionPass(AdUnit adUnit, DisplayedAdInfo info,
                                                     std::vector<std::shared_ptr<IImpressionTarget>> targets) {
  try {
    bool handled = false;
    for (const auto& target : targets) {
      try {
        if (co_await target->ExecuteImpression(adUnit, info)) {
          handled = true;
          break;
        }
      } catch (const std::exception& e) {
        // A target that throws counts like one that returned false: with targets A and B, if A
        // throws, B is still asked, and the final warning appears only if B declines too.
        Log::WarningFormat("[cp] Error when processing impression.\n{0}", std::string(e.what()));
      }
    }
    if (!handled) Log::Warning("[cp] Could not find suitable target for impression!");
  } catch (const std::exception& e) {
    Log::ErrorFormat("[cp] Unexpected error while processing impression.\n {0}.", std::string(e.what()));
  }
}

// The queue moves on before the tracking call starts, so the next creative does not wait for the
// network. If advancing throws, the impression is not reported at all.
void CrossPromoService::ExecuteImpression(AdUnit adUnit, const DisplayedAdInfo& info) {
  try {
    if (auto* controller = GetAdUnitController(adUnit)) controller->AdvanceQueue(info.placementIdentifier);
  } catch (const std::exception& e) {
    Log::ErrorFormat("[cp] Unexpected error while processing impression.\n {0}.", std::string(e.what()));
    return;
  }
  // Copying the shared pointers keeps the targets alive even if Deinitialize clears the member
  // list before the pass has finished.
  auto targets = impressionTargets_;
  RunPass([adUnit, info, targets] { return ImpressionPass(adUnit, info, targets); });
}

// Unlike an impression, a click does not advance the queue. The service itself is used only for
// the copy on the first line, so it must still exist when the body starts, but not afterwards.
engine::Task<void> CrossPromoService::ExecuteClickAsync(AdUnit adUnit, DisplayedAdInfo info) {
  const auto targets = clickTargets_;  // a copy: the pass outlives a de-initialisation
  try {
    bool handled = false;
    for (const auto& target : targets) {
      try {
        if (co_await target->ExecuteClick(adUnit, info)) {
          handled = true;
          break;
        }
      } catch (const std::exception& e) {
        Log::WarningFormat("[cp] Error when processing click.\n{0}", std::string(e.what()));
      }
    }
    if (!handled) Log::Warning("[cp] Could not find suitable target for invoking click!");
  } catch (const std::exception& e) {
    Log::ErrorFormat("[cp] Unexpected error while processing click.\n {0}.", std::string(e.what()));
  }
}

}  // namespace Norvel::CrossPromo
