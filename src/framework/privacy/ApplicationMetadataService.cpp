/*
 * Supplies the application identifier and the policy and terms addresses that suit the device
 * language. Initialize fetches the configuration node that the getters read. Each address getter
 * looks for a language row first and falls back to the node's own address.
 */
#include "framework/privacy/ApplicationMetadataService.h"

#include "engine/core/Application.h"
#include "framework/core/Config.h"
#include "framework/core/Core.h"
#include "framework/privacy/SystemLocaleProvider.h"

#include <cctype>

namespace Norvel::Metadata {

namespace {
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

bool ApplicationMetadataService::Initialize() {
  applicationIdentifier_ = engine::Application::identifier();
  configNode_ = Core::Config().GetConfigNode<ApplicationMetadataConfigNode>();
  configNode_->UpgradeVersion();
  return true;
}

std::string ApplicationMetadataService::DeviceLanguage() {
  std::string code = SystemLocaleProvider::CultureInfo().TwoLetterISOLanguageName();
  // The cast to unsigned char matters: tolower is undefined for negative char values.
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return code;
}

const LocalizedPrivacyPolicyUrls* ApplicationMetadataService::GetLocalizedUrls() const {
  if (!configNode_ || configNode_->localizedUrls.empty()) return nullptr;
  const std::string language = DeviceLanguage();
  // With duplicate rows the first wins; "EN" matches "en". The pointer refers into the node's own
  // list, so it must not be kept across a change to that list.
  for (const auto& row : configNode_->localizedUrls)
    if (EqualsIgnoringCase(row.isoLanguageCode, language)) return &row;
  return nullptr;
}

std::string ApplicationMetadataService::GetPrivacyPolicyUrl() const {
  if (!configNode_) return {};
  const LocalizedPrivacyPolicyUrls* row = GetLocalizedUrls();
  // The choice is by row, not by field: a matching row with an empty address yields an empty
  // string.
  return row ? row->privacyPolicyUrl : configNode_->privacyPolicyUrl;
}

std::string ApplicationMetadataService::GetTermsOfServiceUrl() const {
  if (!configNode_) return {};
  const LocalizedPrivacyPolicyUrls* row = GetLocalizedUrls();
  return row ? row->termsOfServiceUrl : configNode_->termsOfServiceUrl;
}

}  // namespace Norvel::Metadata
