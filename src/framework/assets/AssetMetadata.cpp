/*
 * Writes the record of a cached item as meta file text and reads it back, checking the fields on
 * the way in. ToJson writes whatever the struct holds, while FromJson stops at the first field
 * that does not fit and returns nothing instead of a half-filled record. IsSafeExtension is the
 * rule an extension must pass before FromJson lets the record out.
 */
#include "framework/assets/AssetMetadata.h"

#include "engine/core/Json.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <limits>

namespace Norvel::Assets {

bool AssetMetadata::IsSafeExtension(std::string_view extension) {
  if (extension.empty()) return true;
  // The bounds count the dot: ".mp4" has size 4 and passes, "." has size 1 and fails, and ten
  // characters after the dot give the largest size, 11.
  if (extension.size() < 2 || extension.size() > 11 || extension.front() != '.') return false;
  for (char c : extension.substr(1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string AssetMetadata::ToJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();  // keys in field order
  j["fileVersion"] = fileVersion;
  j["mimeType"] = mimeType ? nlohmann::ordered_json(*mimeType) : nlohmann::ordered_json(nullptr);
  j["fileExtension"] = fileExtension;
  // Invalid UTF-8 in a header value must not make the writer throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<AssetMetadata> AssetMetadata::FromJson(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<AssetMetadata> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  nlohmann::json j;
  if (std::string why; !engine::json::Parse(text, j, why, "the meta file", {1u << 20, 16}))
    return fail(why.find("not valid JSON") != std::string::npos ? "the meta file is not valid JSON" : why);
  if (!j.is_object()) return fail("the meta file does not hold a JSON object");
  AssetMetadata m;
  auto version = j.find("fileVersion");
  if (version == j.end()) return fail("\"fileVersion\" is missing");
  // A parsed whole number without a minus sign is held as unsigned, so the signed test catches the
  // negatives. Without it -1 would wrap to a huge value in the 64-bit read below.
  if (!version->is_number_integer() || (version->is_number_integer() && !version->is_number_unsigned() &&
                                        version->get<std::int64_t>() < 0))
    return fail("\"fileVersion\" must be a whole number of at least 0");
  const auto v = version->get<std::uint64_t>();
  // Compared at 64 bits before the cast, which would turn 4294967296 into version 0.
  if (v > std::numeric_limits<std::uint32_t>::max()) return fail("\"fileVersion\" is larger than 4294967295");
  m.fileVersion = static_cast<std::uint32_t>(v);
  if (auto mime = j.find("mimeType"); mime != j.end() && !mime->is_null()) {
    if (!mime->is_string()) return fail("\"mimeType\" must be a text or null");
    m.mimeType = mime->get<std::string>();
  }
  if (auto ext = j.find("fileExtension"); ext != j.end() && !ext->is_null()) {
    if (!ext->is_string()) return fail("\"fileExtension\" must be a text");
    m.fileExtension = ext->get<std::string>();
    if (!IsSafeExtension(m.fileExtension))
      return fail("\"fileExtension\" must be empty or a dot followed by up to 10 letters or digits");
  }
  return m;
}

}  // namespace Norvel::Assets
