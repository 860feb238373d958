/*
 * Hashes bytes through OpenSSL's EVP interface and spells the digest as hex; the text overload
 * passes its bytes on unchanged.
 */
#include "framework/core/CryptographyUtility.h"

#include <openssl/evp.h>

#include <memory>

namespace Norvel::Utility {

std::string CryptographyUtility::MD5(std::string_view input) {
  return MD5(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
}

std::string CryptographyUtility::MD5(std::span<const std::uint8_t> data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Any failed step yields an empty string, and the unique_ptr frees the context on every return.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
    return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first: byte 0xAF gives 'a' (10), then 'f' (15).
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace Norvel::Utility
