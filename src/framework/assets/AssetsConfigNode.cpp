/*
 * Maps the assets configuration to its fields and answers lookups in it: resource by identifier,
 * then variant, then the server for that variant. Lookups scan linearly with exact, case-sensitive
 * matches, and the first of several duplicates wins. The pointers they return refer to elements
 * inside the configuration's own vectors, so changing those lists can leave them dangling.
 */
#include "framework/assets/AssetsConfigNode.h"

#include "framework/core/ConfigFields.h"
#include "framework/core/Exceptions.h"

#include <algorithm>

namespace Norvel::Assets {

void AssetsServerConfig::Describe(ConfigFields& f) { f.Field("url", url); }

void AssetsResourceVariant::Describe(ConfigFields& f) {
  f.Field("identifier", identifier);
  f.Field("resourceName", resourceName);
  f.Field("requiredVersion", requiredVersion);
  f.Field("serverRelativePath", serverRelativePath);
  f.Field("customServerConfig", customServerConfig);
  f.Field("streamingAssetsPath", streamingAssetsPath);
  f.Field("versionInStreamingAssets", versionInStreamingAssets);
}

void AssetsResource::Describe(ConfigFields& f) {
  f.Field("identifier", identifier);
  f.Field("defaultVariant", defaultVariant);
  f.Field("variants", variants);
}

const AssetsResourceVariant* AssetsResource::GetVariant(const std::vector<std::string>& defaultVariants) const {
  if (!HasVariants()) return &defaultVariant;
  // The order of variants decides, not that of defaultVariants: with variants "hd", "sd" and
  // defaults "sd", "hd" the result is "hd".
  for (const auto& v : variants)
    if (std::find(defaultVariants.begin(), defaultVariants.end(), v.identifier) != defaultVariants.end()) return &v;
  Exceptions::Raise(ArgumentException({}, "Resource with identifier \"" + identifier +
                                              "\" contains at least one variant. None from default variants were "
                                              "found. Use GetVariant with variantName instead."));
  // Reached when Raise returns instead of throwing, so callers have to be ready for nullptr.
  return nullptr;
}

// Looks only in variants: defaultVariant is not considered, even when its identifier matches or
// the list is empty.
const AssetsResourceVariant* AssetsResource::GetVariant(std::string_view variantIdentifier) const {
  for (const auto& v : variants)
    if (v.identifier == variantIdentifier) return &v;
  Exceptions::Raise(ArgumentException({}, "Variant with identifier \"" + std::string(variantIdentifier) +
                                              "\" does not exist in \"" + identifier + "\" resource."));
  return nullptr;
}

// Never empty, and defaultVariant is left out as soon as one variant exists.
std::vector<const AssetsResourceVariant*> AssetsResource::GetVariants() const {
  std::vector<const AssetsResourceVariant*> all;
  if (!HasVariants()) {
    all.push_back(&defaultVariant);
    return all;
  }
  for (const auto& v : variants) all.push_back(&v);
  return all;
}

const AssetsResource* AssetsConfigNode::FindResource(std::string_view resourceName) const {
  for (const auto& r : resources)
    if (r.identifier == resourceName) return &r;
  Exceptions::Raise(
      ArgumentException({}, "Could not find resource named \"" + std::string(resourceName) + "\" in Assets config."));
  return nullptr;
}

// The default of 7 days gives 168 hours. The first call fixes the result, so a later change to
// temporaryResourcesRetention has no effect on this node.
std::chrono::hours AssetsConfigNode::TemporaryResourcesRetentionTimeSpan() {
  // Kept within 0 days and a century: a wild configured value must not overflow the time arithmetic of
  // the housekeeping (nanosecond clocks hold about 292 years).
  if (!retention_) retention_ = std::chrono::hours(24) * std::clamp<std::int32_t>(temporaryResourcesRetention, 0, 36500);
  return *retention_;
}

const AssetsServerConfig& AssetsConfigNode::GetServerConfig(const AssetsResourceVariant& variant) const {
  // Returns a reference into either this node or the variant passed in, so it must not outlive
  // them.
  return variant.customServerConfig.url.empty() ? serverConfig : variant.customServerConfig;
}

void AssetsConfigNode::Describe(ConfigFields& f) {
  f.Field("timeout", timeout);
  f.Field("temporaryResourcesRetention", temporaryResourcesRetention);
  f.Field("serverConfig", serverConfig);
  f.Field("transferTimeLimit", transferTimeLimit);
  f.Field("maxResourceDownloadBytes", maxResourceDownloadBytes);
  f.Field("maxTemporaryDownloadBytes", maxTemporaryDownloadBytes);
  f.Field("resources", resources);
}

}  // namespace Norvel::Assets
