// Cross promotion: the publisher's own ads for its other apps. A waterfall source (the Vopa connector)
// fills one queue per placement of each ad unit kind; the service prefetches the creatives' files,
// hides apps already installed, hands ready creatives to the ad mechanisms as ad objects and runs the
// impression and click targets when they are shown or clicked.
//
//   auto* cp = Norvel::Core::GetService<Norvel::CrossPromo::CrossPromoService>();
//   if (auto ad = cp ? cp->GetAd(Norvel::CrossPromo::AdUnit::Interstitial) : nullptr) ad->Show();
#pragma once

#include "engine/core/Task.h"
#include "framework/core/CoreService.h"
#include "framework/crosspromo/AdFilters.h"
#include "framework/crosspromo/AdQueue.h"
#include "framework/crosspromo/AssetsDownloadManager.h"
#include "framework/crosspromo/BannerController.h"
#include "framework/crosspromo/CrossPromoConfigNode.h"
#include "framework/crosspromo/EmbeddedSquareController.h"
#include "framework/crosspromo/ITargets.h"
#include "framework/crosspromo/IWaterfallsSource.h"
#include "framework/crosspromo/InterstitialController.h"
#include "framework/crosspromo/RewardedController.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Norvel::CrossPromo {

class CrossPromoService final : public CoreService, public AdQueueHost {
 public:
  static constexpr std::string_view kFullName = "Norvel.CrossPromo.CrossPromoService";
  static constexpr std::string_view kNoSourceError =
      "Could not initialize Cross Promo service. The waterfall source is not set!";
  static constexpr std::string_view kSourceNotAssignableError =
      "Could not initialize Cross Promo service. The waterfall source instance type is not assignable to "
      "IWaterfallsSource!";

  CrossPromoService();
  ~CrossPromoService() override;

  // Whether the service core creates the service on its own. Off unless a Vopa server was given (the
  // development server or an address): without one there is nothing to promote.
  static void SetCreatedAutomatically(bool value);
  static bool CreatedAutomatically();

  std::shared_ptr<IAd> GetAd(AdUnit adUnit);
  std::shared_ptr<IAd> GetAd(AdUnit adUnit, const std::string& placement);
  template <class T>
  std::shared_ptr<T> GetAd() {
    return std::dynamic_pointer_cast<T>(GetAd(ConvertTypeToAdUnit<T>()));
  }
  template <class T>
  std::shared_ptr<T> GetAd(const std::string& placement) {
    return std::dynamic_pointer_cast<T>(GetAd(ConvertTypeToAdUnit<T>(), placement));
  }
  bool IsAdAvailable(AdUnit adUnit);
  bool IsAdAvailable(AdUnit adUnit, const std::string& placement);
  template <class T>
  bool IsAdAvailable() {
    return IsAdAvailable(ConvertTypeToAdUnit<T>());
  }
  template <class T>
  bool IsAdAvailable(const std::string& placement) {
    return IsAdAvailable(ConvertTypeToAdUnit<T>(), placement);
  }

  // True after a successful start: a usable waterfall source and every target, filter and controller up.
  bool IsInitialized() const override { return CoreService::IsInitialized() && isInitialized_; }

  bool CanShowAd(const AdFilterArgs& args) override;
  AssetsDownloadManager& DownloadManager() override { return *downloadManager_; }
  // The accessor other code knows as the service's AssetsDownloadManager.
  Norvel::CrossPromo::AssetsDownloadManager& Downloads() { return *downloadManager_; }

  // Advances the placement's queue at once, then runs the impression targets in the background.
  void ExecuteImpression(AdUnit adUnit, const DisplayedAdInfo& info);
  engine::Task<void> ExecuteClickAsync(AdUnit adUnit, DisplayedAdInfo info);

  // Null, with an argument-out-of-range error naming "adUnit", for another value.
  AdUnitControllerBase* GetAdUnitController(AdUnit adUnit);
  // The kind's configuration; the defaults before initialisation, and for another value (with the error).
  const AdUnitConfiguration& GetAdUnitConfiguration(AdUnit adUnit) const;

  template <class T>
  static constexpr AdUnit ConvertTypeToAdUnit() {
    if constexpr (std::is_same_v<T, Banner>) return AdUnit::Banner;
    else if constexpr (std::is_same_v<T, EmbeddedSquare>) return AdUnit::EmbeddedSquare;
    else if constexpr (std::is_same_v<T, Interstitial>) return AdUnit::Interstitial;
    else if constexpr (std::is_same_v<T, Rewarded>) return AdUnit::Rewarded;
    else static_assert(sizeof(T) == 0, "Unsupported ad type");
  }
  // By type name ("Banner", ...); "Unsupported ad type: {0}" through the exception policy otherwise.
  static std::optional<AdUnit> ConvertTypeToAdUnit(std::string_view typeName);

  IWaterfallsSource* WaterfallsSource() const { return waterfallsSource_.get(); }
  std::shared_ptr<CrossPromoConfigNode> configNode() const { return configNode_; }
  const std::vector<std::shared_ptr<IImpressionTarget>>& impressionTargets() const { return impressionTargets_; }
  const std::vector<std::shared_ptr<IClickTarget>>& clickTargets() const { return clickTargets_; }
  // The filter asked about every creative; replaceable for tests.
  void SetAdFilter(std::shared_ptr<IAdFilter> filter) { adFilter_ = std::move(filter); }

 protected:
  bool Initialize() override;
  void Deinitialize() override;

 private:
  static engine::Task<void> ImpressionPass(AdUnit adUnit, DisplayedAdInfo info,
                                    std::vector<std::shared_ptr<IImpressionTarget>> targets);

  std::shared_ptr<CrossPromoConfigNode> configNode_;
  std::unique_ptr<Norvel::CrossPromo::AssetsDownloadManager> downloadManager_;
  std::unique_ptr<EmbeddedSquareController> embeddedSquareController_;
  std::unique_ptr<InterstitialController> interstitialController_;
  std::unique_ptr<BannerController> bannerController_;
  std::unique_ptr<RewardedController> rewardedController_;
  std::shared_ptr<IAdFilter> adFilter_;
  std::shared_ptr<IWaterfallsSource> waterfallsSource_;
  std::vector<std::shared_ptr<IImpressionTarget>> impressionTargets_;
  std::vector<std::shared_ptr<IClickTarget>> clickTargets_;
  bool isInitialized_ = false;
};

// The service, the Vopa source, the targets and the receivers, with the service core and the registries.
// Idempotent.
void RegisterCrossPromoTypes();

}  // namespace Norvel::CrossPromo
