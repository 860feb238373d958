// The sidecar ".meta" file of a cached item: the version it was stored as, the MIME type it was served
// with and the extension its data file carries. Stored as compact JSON:
//   {"fileVersion":1,"mimeType":"video/mp4","fileExtension":".mp4"}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Norvel::Assets {

struct AssetMetadata {
  std::uint32_t fileVersion = 0;
  std::optional<std::string> mimeType;  // the "Content-Type" as received; none when the server sent none
  std::string fileExtension;            // "" or a dot and up to 10 letters or digits (".mp4")

  std::string ToJson() const;
  // Reads a meta file's text. Anything but an object with a non-negative 32-bit "fileVersion", a text or null
  // "mimeType" and a safe "fileExtension" is refused with the reason in `error`. Missing text fields keep
  // their defaults.
  static std::optional<AssetMetadata> FromJson(std::string_view text, std::string* error = nullptr);

  // An extension a data file may carry: empty, or '.' followed by 1..10 ASCII letters or digits. Anything
  // else in a meta file (a separator, "..") could point a cache path outside its folder.
  static bool IsSafeExtension(std::string_view extension);

  friend bool operator==(const AssetMetadata&, const AssetMetadata&) = default;
};

}  // namespace Norvel::Assets
