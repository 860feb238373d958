/*
 * Describes the connector's settings by name and adjusts the addresses in Validate. The upgrade to
 * TLS comes first, then the process-wide override replaces the result, so an override is used
 * exactly as given.
 */
#include "framework/crosspromo/vopa/VopaConfigNode.h"

namespace Norvel::CrossPromo::Vopa {

void VopaConfigNode::Describe(ConfigFields& f) {
  f.Field("Key", Key);
  f.Field("serviceUrl", serviceUrl);
  f.Field("appStoreId", appStoreId);
  f.Field("useDifferentAppIdInEditor", useDifferentAppIdInEditor);
  f.Field("applicationIdentifier", applicationIdentifier);
  f.Field("editorIdfa", editorIdfa);
  f.Field("bannerHtmlContainer", bannerHtmlContainer);
  f.Field("queryForBanners", queryForBanners);
  f.Field("queryForEmbeddedSquare", queryForEmbeddedSquare);
  f.Field("queryForInterstitials", queryForInterstitials);
  f.Field("queryForRewarded", queryForRewarded);
}

namespace {
std::string& Override() {
  static std::string url;
  return url;
}
}  // namespace

void VopaConfigNode::SetServiceUrlOverride(std::string url) { Override() = std::move(url); }
std::string VopaConfigNode::ServiceUrlOverride() { return Override(); }

// The result reports only the upgrade: replacing addresses from the override does not count as a
// change.
bool VopaConfigNode::Validate() {
  const bool changed = UpgradeVersion();
  if (Override().empty()) return changed;
  serviceUrl = Override();
  // The banner page follows the server only while it is the default one: a page configured on purpose
  // stays.
  if (!bannerHtmlContainer.empty() && bannerHtmlContainer != kDefaultBannerHtmlContainer) return changed;
  // Exactly one slash is ensured: an address ending in "dev" or "dev/" gives a page ending in
  // "dev/creatives/banner.html".
  std::string base = serviceUrl;
  if (base.empty() || base.back() != '/') base += '/';
  bannerHtmlContainer = base + "creatives/banner.html";
  return changed;
}

bool VopaConfigNode::UpgradeVersion() {
  // The whole string must match, so the same address without its final slash stays as it is.
  if (serviceUrl != kDevelopmentServiceUrlUnencrypted) return false;
  serviceUrl = std::string(kDevelopmentServiceUrl);
  return true;
}

}  // namespace Norvel::CrossPromo::Vopa
