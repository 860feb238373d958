/*
 * Names the ad unit kinds and lists their configuration fields by key.
 */
#include "framework/crosspromo/CrossPromoTypes.h"

namespace Norvel::CrossPromo {

std::string_view AdUnitName(AdUnit adUnit) {
  switch (adUnit) {
    case AdUnit::EmbeddedSquare: return "EmbeddedSquare";
    case AdUnit::Banner: return "Banner";
    case AdUnit::Interstitial: return "Interstitial";
    case AdUnit::Rewarded: return "Rewarded";
  }
  return {};
}

// A value is valid only if the switch names it: 4 matches no case, gives an empty name and is
// rejected.
bool IsValid(AdUnit adUnit) { return !AdUnitName(adUnit).empty(); }

void AdUnitConfiguration::Describe(ConfigFields& f) {
  f.Field("defaultPlacementIdentifier", defaultPlacementIdentifier);
  f.Field("adsDownloadedInAdvance", adsDownloadedInAdvance);
}

void EmbeddedSquareAdUnitConfiguration::Describe(ConfigFields& f) {
  // Describe is not virtual, so the common fields are listed only through this explicit call.
  AdUnitConfiguration::Describe(f);
  f.Field("behaviourOnClick", behaviourOnClick,
          std::span<const std::pair<EmbeddedSquareBehaviourOnClick, std::string_view>>(kBehaviourOnClickNames));
}

}  // namespace Norvel::CrossPromo
