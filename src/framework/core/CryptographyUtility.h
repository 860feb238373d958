// Digests the framework uses for checksums (configuration patches, cache names).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Norvel::Utility {

class CryptographyUtility {
 public:
  // Lower-case hex MD5 (32 characters) of the UTF-8 text, or of the bytes.
  static std::string MD5(std::string_view input);
  static std::string MD5(std::span<const std::uint8_t> data);
};

}  // namespace Norvel::Utility
