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

bool VopaConfigNode::UpgradeVersion() {
  if (serviceUrl != kDevelopmentServiceUrlUnencrypted) return false;
  serviceUrl = std::string(kDevelopmentServiceUrl);
  return true;
}

}  // namespace Norvel::CrossPromo::Vopa
