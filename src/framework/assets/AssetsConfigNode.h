// Configuration of the assets service ("CoreAssets"): transfer time-out, how long unused temporary files
// stay, the content server and the configured resources with their variants.
//
//   "CoreAssets": {"timeout": 60000, "temporaryResourcesRetention": 7, "transferTimeLimit": 1800000,
//                  "maxResourceDownloadBytes": 1073741824, "maxTemporaryDownloadBytes": 268435456,
//                  "serverConfig": {"url": "https://cdn.example.com/game"},
//                  "resources": [{"identifier": "cars", "defaultVariant": {"serverRelativePath": "b/cars",
//                                 "requiredVersion": 3}, "variants": []}]}
#pragma once

#include "framework/core/ConfigNode.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel::Assets {

struct AssetsServerConfig {
  std::string url;  // base address of a content server
  void Describe(ConfigFields& f);
};

struct AssetsResourceVariant {
  std::string identifier;          // empty for the default variant
  std::string resourceName;        // asset bundle name, to find a bundle already loaded in memory
  std::uint32_t requiredVersion = 1;
  std::string serverRelativePath;  // path of the file on the server
  AssetsServerConfig customServerConfig;  // used when its url is not empty
  std::string streamingAssetsPath;        // a copy packed with the app, relative to StreamingAssets
  std::uint32_t versionInStreamingAssets = 1;

  void Describe(ConfigFields& f);
};

struct AssetsResource {
  std::string identifier;
  AssetsResourceVariant defaultVariant;
  std::vector<AssetsResourceVariant> variants;

  bool HasVariants() const { return !variants.empty(); }
  // Without variants the default variant; else the first variant (in list order) named in
  // `defaultVariants`. None matching is an argument error (exception policy): nullptr.
  const AssetsResourceVariant* GetVariant(const std::vector<std::string>& defaultVariants) const;
  // The variant of that identifier; else an argument error: nullptr.
  const AssetsResourceVariant* GetVariant(std::string_view variantIdentifier) const;
  // The variants, or the default variant alone.
  std::vector<const AssetsResourceVariant*> GetVariants() const;

  void Describe(ConfigFields& f);
};

class AssetsConfigNode : public ConfigNode {
 public:
  static constexpr std::string_view ConfigKey = "CoreAssets";
  static constexpr std::string_view DefaultNodeFileName = "Assets Config Node";

  std::int32_t timeout = 60000;                 // transfer time-out, milliseconds
  std::int32_t temporaryResourcesRetention = 7;  // days a temporary file may stay unused
  // Overall limit of one download however steadily it arrives, milliseconds (0: the HTTP client's 30 min).
  std::int32_t transferTimeLimit = 30 * 60 * 1000;
  // Largest file one download may bring, bytes, by kind: configured resources (bundles, textures) and
  // temporary resources (creatives addressed by URL). 0: the HTTP client's 2 GiB.
  std::int64_t maxResourceDownloadBytes = 1ll << 30;
  std::int64_t maxTemporaryDownloadBytes = 256ll << 20;
  AssetsServerConfig serverConfig;
  std::vector<AssetsResource> resources;

  // The resource of that identifier; else the argument error "Could not find resource named ..." (nullptr).
  const AssetsResource* FindResource(std::string_view resourceName) const;
  // temporaryResourcesRetention days, computed once and kept.
  std::chrono::hours TemporaryResourcesRetentionTimeSpan();
  // The server of a variant: its own when its url is set, else serverConfig.
  const AssetsServerConfig& GetServerConfig(const AssetsResourceVariant& variant) const;

  void Describe(ConfigFields& f) override;

 private:
  std::optional<std::chrono::hours> retention_;
};

// Configuration editor aids: a text setting holding a resource identifier (picked from
// "CoreAssets/resources" by "identifier"), or a variant identifier.
struct AssetsResourceSelectorAttribute {
  static constexpr std::string_view kResourcesPath = "CoreAssets/resources";
  static constexpr std::string_view kIdentifierKey = "identifier";
};
struct AssetsResourceVariantSelectorAttribute {};

// The node type configurations name; adds nothing.
class AssetsConfig final : public AssetsConfigNode {};

}  // namespace Norvel::Assets
