// Configuration of the privacy-policy popup ("core.default_pp_screen"): its texts (plain or localization
// keys) and whether the game pauses while it shows.
#pragma once

#include "framework/core/ConfigNode.h"
#include "framework/privacy/ApplicationMetadataConfigNode.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel::Privacy {

class PrivacyPolicyViewConfigNode final : public ConfigNode {
 public:
  static constexpr std::string_view ConfigKey = "core.default_pp_screen";
  static constexpr std::string_view DefaultNodeFileName = "Privacy Policy View Config Node";

  // Not read by the view: the addresses come from the application metadata service.
  std::string termsOfServiceUrl;
  std::string privacyPolicyUrl;
  std::vector<Metadata::LocalizedPrivacyPolicyUrls> localizedUrls;
  std::int32_t companyIndex = 0;

  bool pauseKovelWhenDisplayingPopup = true;
  bool useLocalizationModule = true;

  std::string popupTitleKey = "pp_popup_title";
  std::string popupContentKey = "pp_popup_contents_both";
  std::string privacyPolicyButtonLabelKey = "pp_privacy_policy_button_label";
  std::string termsOfServiceButtonLabelKey = "pp_tos_button_label";
  std::string acknowledgeButtonLabelKey = "pp_ack_button_label";
  std::string cancelMessageKey = "pp_cancel_label";

  std::string popupTitleText = "Important Notice";
  std::string popupContentText = "I confirm I have read and accept the Privacy Policy and Terms of Service.";
  std::string privacyPolicyButtonLabelText = "Privacy Policy";
  std::string termsOfServiceButtonLabelText = "Terms of Service";
  std::string acknowledgeButtonLabelText = "Accept & Continue";
  std::string cancelMessageText = "You need to accept the privacy policy first.";

  void Describe(ConfigFields& f) override;
};

}  // namespace Norvel::Privacy
