/*
 * Turns the outgoing records into JSON and reads the server's queue answer back into typed
 * records. QueueResponse::Parse descends from the whole answer to its lists and their elements
 * through small readers that share one rule: a missing or null value is accepted, a value of the
 * wrong type throws with its path. The ToJson methods write each key even when its value is null.
 */
#include "framework/crosspromo/vopa/VopaRecords.h"

#include "engine/core/Json.h"

#include <stdexcept>

namespace Norvel::CrossPromo::Vopa {

namespace {
// 8 shifted left by 20 is 8 * 1,048,576 = 8,388,608 bytes.
constexpr std::size_t kMaxAnswerBytes = 8u << 20;

// Keeps null and empty apart: an unset optional becomes JSON null, an empty string becomes "".
nlohmann::json Text(const OptionalString& s) { return s ? nlohmann::json(*s) : nlohmann::json(nullptr); }

// `where` is the path of the enclosing object and serves only the error text. With
// "ad_units.banner[2]" and the key "app_id", a number there throws "ad_units.banner[2].app_id must
// be a string".
std::string ReadString(const nlohmann::json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) throw std::runtime_error(where + "." + key + " must be a string");
  return it->get<std::string>();
}

// The result points into the parsed document, so it may be used only while that document lives and
// is unchanged. Null stands for a missing key as well as a JSON null.
const nlohmann::json* ReadObject(const nlohmann::json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  if (!it->is_object()) throw std::runtime_error(where + "." + key + " must be an object");
  return &*it;
}

// No list and an empty list stay distinct here: a missing or null key gives nullopt, while []
// gives an empty vector.
std::optional<std::vector<QueueResponseElement>> ReadElements(const nlohmann::json& units, const char* key) {
  auto it = units.find(key);
  if (it == units.end() || it->is_null()) return std::nullopt;
  const std::string where = std::string("ad_units.") + key;
  if (!it->is_array()) throw std::runtime_error(where + " must be an array");
  std::vector<QueueResponseElement> elements;
  for (std::size_t i = 0; i < it->size(); ++i) {
    const nlohmann::json& e = (*it)[i];
    const std::string at = where + "[" + std::to_string(i) + "]";
    // Null entries are dropped but still counted in the index, so errors name the position in the
    // answer. For [null, 5] under "banner" the text is "ad_units.banner[1] must be an object".
    if (e.is_null()) continue;
    if (!e.is_object()) throw std::runtime_error(at + " must be an object");
    QueueResponseElement element;
    element.appId = ReadString(e, "app_id", at);
    element.appName = ReadString(e, "app_name", at);
    element.clickUrl = ReadString(e, "click_url", at);
    element.impressionUrl = ReadString(e, "impression_url", at);
    element.mediaType = ReadString(e, "app_type", at);
    // All four addresses are read whatever the list's kind, and the consumer picks those it needs.
    // Without "assets" they stay empty.
    if (const auto* assets = ReadObject(e, "assets", at)) {
      const std::string a = at + ".assets";
      element.banner.standardBannerUrl = ReadString(*assets, "standard", a);
      element.banner.ipadBannerUrl = ReadString(*assets, "ipad", a);
      element.video.htmlUrl = ReadString(*assets, "html", a);
      element.video.videoUrl = ReadString(*assets, "video", a);
    }
    elements.push_back(std::move(element));
  }
  return elements;
}
}  // namespace

// nlohmann::json makes an object of a braced list only if each item is a pair that starts with a
// string; one item of another shape would make the whole an array.
nlohmann::json QueuePayload::ToJson() const {
  return {{"idfa", Text(idfa)},           {"idfv", Text(idfv)},
          {"app_id", Text(appId)},        {"device_region", Text(regionCode)},
          {"device_language", Text(deviceLanguage)}, {"ad_units", adUnits}};
}

std::optional<QueueResponse> QueueResponse::Parse(const std::string& text) {
  // A queue answer lists a few hundred creatives at most; one far larger or deeper is refused.
  nlohmann::json j;
  std::string error;
  if (!engine::json::Parse(text, j, error, "the queue answer", {kMaxAnswerBytes, 32}) || !j.is_object())
    return std::nullopt;
  QueueResponse response;
  response.appId = ReadString(j, "app", "response");
  // Without "ad_units" the record is still returned with queueAdUnits unset, and it is left to the
  // caller to refuse it. One wrongly typed field in any list throws and so discards the whole
  // answer.
  if (const auto* units = ReadObject(j, "ad_units", "response")) {
    QueueAdUnits u;
    u.banners = ReadElements(*units, "banner");
    u.interstitials = ReadElements(*units, "interstitial");
    u.rewarded = ReadElements(*units, "rewarded");
    // Embedded squares travel under the key "video", the same word the queue request uses for
    // them.
    u.embeddedSquares = ReadElements(*units, "video");
    response.queueAdUnits = std::move(u);
  }
  return response;
}

// Several keys differ from their field names. A banner event, for example, has "event_type":
// "display" and "placement_name": "banner", the latter taken from adUnitType.
nlohmann::json EventPayload::ToJson() const {
  return {{"tracking_idfa", Text(idfa)},
          {"tracking_idfv", Text(idfv)},
          {"app_id", Text(appId)},
          {"event_type", Text(eventType)},
          {"placement_name", Text(adUnitType)},
          {"promoted_app_name", Text(promotedAppName)},
          {"promoted_app_id", Text(promotedAppId)},
          {"promoted_app_type", Text(promotedAppType)},
          {"url", Text(clickTrackingUrl)},
          {"asset", Text(assetUrl)}};
}

// fidelityType is a plain number, so it is written as 0 when unset, whereas the unset strings
// become null.
nlohmann::json SignRequest::ToJson() const {
  return {{"promoted_app_id", Text(promotedAppId)}, {"source_app_id", Text(promotingAppId)},
          {"ad_unit", Text(adUnit)}, {"api_version", Text(apiVersion)}, {"fidelity_type", fidelityType}};
}

// A default-constructed record gives four nulls and two zeros.
nlohmann::json SignResponse::ToJson() const {
  return {{"promoted_app", Text(promotedAppId)}, {"source_app", Text(promotingAppId)}, {"nonce", Text(nonce)},
          {"signature", Text(signature)}, {"campaign_id", campaignId}, {"timestamp", timestamp}};
}

}  // namespace Norvel::CrossPromo::Vopa
