// Configuration of cross promotion ("CrossPromo"): the waterfall source, each ad unit kind's placement
// and prefetch depth, and the cap on parallel creative downloads.
//
//   "CrossPromo": {"waterfallsSource": "Norvel.CrossPromo.Vopa.VopaWaterfallSource",
//                  "bannerConfiguration": {"adsDownloadedInAdvance": 1}, "maximumConcurrentDownloads": 3}
#pragma once

#include "framework/core/ConfigNode.h"
#include "framework/crosspromo/CrossPromoTypes.h"

#include <string>
#include <string_view>

namespace Norvel::CrossPromo {

class CrossPromoConfigNode final : public ConfigNode {
 public:
  static constexpr std::string_view ConfigKey = "CrossPromo";
  static constexpr std::string_view kDefaultTranslationUrl = "https://content.tarvik.com/Schemes/com.hc.translation.csv";

  std::string waterfallsSource;
  EmbeddedSquareAdUnitConfiguration embeddedSquareConfiguration;
  BannerAdUnitConfiguration bannerConfiguration;
  InterstitialConfiguration interstitialConfiguration;
  RewardedConfiguration rewardedConfiguration;
  std::string iosSchemaTranslationUrl{kDefaultTranslationUrl};  // carried, read nowhere here
  std::int32_t maximumConcurrentDownloads = 3;

  void Describe(ConfigFields& f) override;
};

}  // namespace Norvel::CrossPromo
