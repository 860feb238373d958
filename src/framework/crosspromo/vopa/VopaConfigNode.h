// Configuration of the Vopa connector ("CrossPromo.Vopa"): the server's address, the banner host page and
// which ad unit kinds to ask for.
#pragma once

#include "framework/core/ConfigNode.h"

#include <string>
#include <string_view>

namespace Norvel::CrossPromo::Vopa {

class VopaConfigNode final : public ConfigNode {
 public:
  static constexpr std::string_view ConfigKey = "CrossPromo.Vopa";
  static constexpr std::string_view kDevelopmentServiceUrl = "https://vopa-dev.tarvik.com/";
  static constexpr std::string_view kDevelopmentServiceUrlUnencrypted = "http://vopa-dev.tarvik.com/";
  static constexpr std::string_view kDefaultBannerHtmlContainer = "https://content.tarvik.com/test/banner.html";
  static constexpr std::string_view kEditorIdfa = "11111111-2222-3333-4444-555555555555";

  std::string Key{ConfigKey};
  std::string serviceUrl{kDevelopmentServiceUrl};
  // This field is no longer used. Use value from Application Metadata instead.
  std::string appStoreId;
  bool useDifferentAppIdInEditor = false;  // editor only
  std::string applicationIdentifier;       // editor only
  std::string editorIdfa{kEditorIdfa};     // editor only
  std::string bannerHtmlContainer{kDefaultBannerHtmlContainer};
  bool queryForBanners = true;
  bool queryForEmbeddedSquare = true;
  bool queryForInterstitials = true;
  bool queryForRewarded = true;

  void Describe(ConfigFields& f) override;
  // A server address that replaces the configured one (the local development server, --vopa-url); the
  // banner host page is then taken from that server too. Empty: the configuration holds.
  static void SetServiceUrlOverride(std::string url);
  static std::string ServiceUrlOverride();
  // The development address without TLS becomes the same address with it; true when it changed.
  bool UpgradeVersion();
  bool Validate() override;
};

}  // namespace Norvel::CrossPromo::Vopa
