/*
 * Binds the node's members to their configuration keys; the strings are the names used in the
 * configuration itself, so changing one stops existing configurations from setting that member.
 */
#include "framework/crosspromo/CrossPromoConfigNode.h"

namespace Norvel::CrossPromo {

void CrossPromoConfigNode::Describe(ConfigFields& f) {
  f.Field("waterfallsSource", waterfallsSource);
  f.Field("embeddedSquareConfiguration", embeddedSquareConfiguration);
  f.Field("bannerConfiguration", bannerConfiguration);
  f.Field("interstitialConfiguration", interstitialConfiguration);
  f.Field("rewardedConfiguration", rewardedConfiguration);
  f.Field("iosSchemaTranslationUrl", iosSchemaTranslationUrl);
  f.Field("maximumConcurrentDownloads", maximumConcurrentDownloads);
}

}  // namespace Norvel::CrossPromo
