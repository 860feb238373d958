// The JSON records exchanged with the Vopa server. Strings may be null: a null string is written with its
// key and the value null, and a null (or missing) string reads as empty. Keys not listed are ignored.
#pragma once

#include "framework/crosspromo/IAdSignature.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Norvel::CrossPromo::Vopa {

using OptionalString = std::optional<std::string>;

inline constexpr std::string_view kDefaultIdfa = "00000000-0000-0000-0000-000000000000";

struct QueuePayload {
  OptionalString idfa;
  OptionalString idfv;
  OptionalString appId;
  OptionalString regionCode;
  OptionalString deviceLanguage;
  std::vector<std::string> adUnits;  // "banner", "video", "interstitial", "rewarded"
  nlohmann::json ToJson() const;
};

struct BannerAssetCollection {
  std::string standardBannerUrl;  // "standard"
  std::string ipadBannerUrl;      // "ipad"
};
struct VideoAssetCollection {
  std::string htmlUrl;   // "html" (interstitials and rewarded ads)
  std::string videoUrl;  // "video"
};

// One creative of any kind; `banner` or `video` holds its assets.
struct QueueResponseElement {
  std::string appId;          // "app_id"
  std::string appName;        // "app_name"
  std::string clickUrl;       // "click_url"
  std::string impressionUrl;  // "impression_url"
  std::string mediaType;      // "app_type"
  BannerAssetCollection banner;
  VideoAssetCollection video;
};

struct QueueAdUnits {
  std::optional<std::vector<QueueResponseElement>> banners;          // "banner"
  std::optional<std::vector<QueueResponseElement>> interstitials;    // "interstitial"
  std::optional<std::vector<QueueResponseElement>> rewarded;         // "rewarded"
  std::optional<std::vector<QueueResponseElement>> embeddedSquares;  // "video"
};

struct QueueResponse {
  std::string appId;  // "app"
  std::optional<QueueAdUnits> queueAdUnits;  // "ad_units"
  // Null for a text that is not a JSON object (or the JSON null); throws std::runtime_error naming the
  // field for an object whose fields have the wrong types.
  static std::optional<QueueResponse> Parse(const std::string& text);
};

struct EventPayload {
  OptionalString idfa;  // "tracking_idfa"
  OptionalString idfv;  // "tracking_idfv"
  OptionalString appId;  // "app_id"
  OptionalString eventType;
  OptionalString adUnitType;  // "placement_name"
  OptionalString promotedAppName;
  OptionalString promotedAppId;
  OptionalString promotedAppType;
  OptionalString clickTrackingUrl;  // "url"
  OptionalString assetUrl;          // "asset"
  nlohmann::json ToJson() const;
};

struct SignRequest {
  OptionalString promotedAppId;   // "promoted_app_id"
  OptionalString promotingAppId;  // "source_app_id"
  OptionalString adUnit;          // "ad_unit"
  OptionalString apiVersion;      // "api_version"
  std::uint16_t fidelityType = 0;
  nlohmann::json ToJson() const;
};

class SignResponse final : public IAdSignature {
 public:
  OptionalString promotedAppId;   // "promoted_app"
  OptionalString promotingAppId;  // "source_app"
  OptionalString nonce;
  OptionalString signature;
  std::uint16_t campaignId = 0;
  std::int64_t timestamp = 0;

  std::optional<std::string> Signature() const override { return signature; }
  std::optional<std::string> Nonce() const override { return nonce; }
  std::int64_t Timestamp() const override { return timestamp; }
  std::uint16_t CampaignId() const override { return campaignId; }
  std::optional<std::string> PromotedAppId() const override { return promotedAppId; }
  std::optional<std::string> PromotingAppId() const override { return promotingAppId; }
  nlohmann::json ToJson() const;
};

}  // namespace Norvel::CrossPromo::Vopa
