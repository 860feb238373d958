/*
 * Ties the popup's configuration names to the members that hold their values, in a single pass
 * over the node.
 */
#include "framework/privacy/PrivacyPolicyViewConfigNode.h"

namespace Norvel::Privacy {

// The quoted name is what ConfigFields is given for a field, so changing one changes the
// configuration format even if the member keeps its name.
void PrivacyPolicyViewConfigNode::Describe(ConfigFields& f) {
  f.Field("termsOfServiceUrl", termsOfServiceUrl);
  f.Field("privacyPolicyUrl", privacyPolicyUrl);
  f.Field("localizedUrls", localizedUrls);
  f.Field("companyIndex", companyIndex);
  f.Field("pauseKovelWhenDisplayingPopup", pauseKovelWhenDisplayingPopup);
  f.Field("useLocalizationModule", useLocalizationModule);
  // Six keys here match six texts below, popupTitleKey with popupTitleText and so on; the view
  // uses one set per request.
  f.Field("popupTitleKey", popupTitleKey);
  f.Field("popupContentKey", popupContentKey);
  f.Field("privacyPolicyButtonLabelKey", privacyPolicyButtonLabelKey);
  f.Field("termsOfServiceButtonLabelKey", termsOfServiceButtonLabelKey);
  f.Field("acknowledgeButtonLabelKey", acknowledgeButtonLabelKey);
  f.Field("cancelMessageKey", cancelMessageKey);
  f.Field("popupTitleText", popupTitleText);
  f.Field("popupContentText", popupContentText);
  f.Field("privacyPolicyButtonLabelText", privacyPolicyButtonLabelText);
  f.Field("termsOfServiceButtonLabelText", termsOfServiceButtonLabelText);
  f.Field("acknowledgeButtonLabelText", acknowledgeButtonLabelText);
  f.Field("cancelMessageText", cancelMessageText);
}

}  // namespace Norvel::Privacy
