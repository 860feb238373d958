#include "platform/standins/privacy/RandomUuid.h"

#include "platform/random/SecureRandom.h"

#include <array>
#include <cctype>
#include <random>
#include <stdexcept>

namespace platform::standins {

std::string NewRandomUuid() {
  std::array<unsigned char, 16> bytes{};
  if (!platform::SecureRandomBytes(bytes.data(), bytes.size())) {
    // The secure source failing is not expected on a desktop; the identifier then still has to be unique.
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0f];
  }
  return text;
}

std::string MaskIdentifier(std::string_view identifier) {
  std::string masked(identifier);
  // A short identifier would be given away by its first characters: it is masked whole.
  const std::size_t kept = masked.size() >= 16 ? 4 : 0;
  for (std::size_t i = kept; i < masked.size(); ++i)
    if (std::isalnum(static_cast<unsigned char>(masked[i]))) masked[i] = '*';
  return masked;
}

}  // namespace platform::standins
