// The records of cross promotion: ad unit kinds, their configuration, what a waterfall source delivers,
// what the installed-app filter is asked and what impression and click targets are told.
#pragma once

#include "framework/core/ConfigFields.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace Norvel::CrossPromo {

enum class AdUnit : std::int32_t { EmbeddedSquare = 0, Banner = 1, Interstitial = 2, Rewarded = 3 };

enum class EmbeddedSquareBehaviourOnClick : std::int32_t { DoNothing = 0, ShowNextVideo = 1, Hide = 2 };

// "EmbeddedSquare", "Banner", ...; empty for a value outside the enumeration.
std::string_view AdUnitName(AdUnit adUnit);
bool IsValid(AdUnit adUnit);

inline constexpr std::pair<EmbeddedSquareBehaviourOnClick, std::string_view> kBehaviourOnClickNames[] = {
    {EmbeddedSquareBehaviourOnClick::DoNothing, "DoNothing"},
    {EmbeddedSquareBehaviourOnClick::ShowNextVideo, "ShowNextVideo"},
    {EmbeddedSquareBehaviourOnClick::Hide, "Hide"}};

// Per ad unit kind.
struct AdUnitConfiguration {
  std::string defaultPlacementIdentifier = "default";  // placement used when the caller names none
  std::int32_t adsDownloadedInAdvance = 1;             // creatives of each queue prefetched on arrival
  void Describe(ConfigFields& f);
};

struct EmbeddedSquareAdUnitConfiguration : AdUnitConfiguration {
  EmbeddedSquareAdUnitConfiguration() { adsDownloadedInAdvance = 2; }
  EmbeddedSquareBehaviourOnClick behaviourOnClick = EmbeddedSquareBehaviourOnClick::ShowNextVideo;
  void Describe(ConfigFields& f);
};
struct BannerAdUnitConfiguration : AdUnitConfiguration {};
struct InterstitialConfiguration : AdUnitConfiguration {};
struct RewardedConfiguration : AdUnitConfiguration {};

// The creative an ad object shows, as impression and click targets see it.
struct DisplayedAdInfo {
  std::string placementIdentifier;
  std::string creationId;
  std::string promotedAppId;
  std::string promotedAppName;
  std::string clickTrackingUrl;
  std::string impressionTrackingUrl;
  std::string promotedMediaType;
  friend bool operator==(const DisplayedAdInfo&, const DisplayedAdInfo&) = default;
};

// One creative of a waterfall, in the order the source delivers them.
struct WaterfallEntry {
  std::string internalId;  // promoted app identifier
  std::string targetPlacement;
  std::string hostAssetUrl;                            // host file (an HTML page); may be empty
  std::map<std::string, std::string> contentAssetsUrl; // "video": the content file
  std::string impressionUrl;
  std::string clickUrl;
  std::string displayName;
  std::string creationId;
  std::string mediaType;
};

// What the installed-app filter is asked about a creative.
struct AdFilterArgs {
  std::string bundleId;
  std::string numericId;
  std::string advertisingIdentifier;
  std::string idfv;
  std::string name;
};

}  // namespace Norvel::CrossPromo
