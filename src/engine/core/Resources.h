// Read-only resources by path below <dataPath>/Resources, without extension:
//   Resources::LoadText("Core/config")  ->  <data>/Resources/Core/config.json
// The known extensions are tried in order. A path that would leave the Resources folder (absolute, or with
// a ".." part) is refused.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Resources {
 public:
  static constexpr std::array<std::string_view, 8> kExtensions = {".json", ".txt", ".plist", ".wav",
                                                                  ".ogg",  ".png", ".jpg",   ".bytes"};

  static std::filesystem::path Root();  // Application::dataPath() / "Resources"

  // The file a resource path names, or nothing when there is none (or the path is refused).
  // A path that already ends in a known extension also matches that file itself.
  static std::optional<std::filesystem::path> ResolvePath(std::string_view path);
  static bool Exists(std::string_view path);
  static std::optional<std::string> LoadText(std::string_view path);
  static std::optional<std::vector<std::uint8_t>> LoadBytes(std::string_view path);
};

}  // namespace engine
