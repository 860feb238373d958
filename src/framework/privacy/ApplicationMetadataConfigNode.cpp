/*
 * Binds the metadata fields to their names in the configuration and moves a node off the former
 * default report endpoint.
 */
#include "framework/privacy/ApplicationMetadataConfigNode.h"

namespace Norvel::Metadata {

void LocalizedPrivacyPolicyUrls::Describe(ConfigFields& f) {
  f.Field("isoLanguageCode", isoLanguageCode);
  f.Field("privacyPolicyUrl", privacyPolicyUrl);
  f.Field("termsOfServiceUrl", termsOfServiceUrl);
}

void ApplicationMetadataConfigNode::Describe(ConfigFields& f) {
  f.Field("companyIndex", companyIndex);
  f.Field("termsOfServiceUrl", termsOfServiceUrl);
  f.Field("privacyPolicyUrl", privacyPolicyUrl);
  f.Field("localizedUrls", localizedUrls);
  f.Field("advertisingAttributionReportEndpoint", advertisingAttributionReportEndpoint);
  f.Field("appStoreId", appStoreId);
}

bool ApplicationMetadataConfigNode::UpgradeVersion() {
  // Only an exact match with the former default is replaced, so a custom endpoint stays; a second
  // call finds the new value and returns false.
  if (advertisingAttributionReportEndpoint != kFormerDefaultAdvertisingAttributionReportEndpoint)
    return false;
  advertisingAttributionReportEndpoint = std::string(kDefaultAdvertisingAttributionReportEndpoint);
  return true;
}

}  // namespace Norvel::Metadata
