/*
 * Turns bytes into their MD5 digest, written as 32 lower-case hex digits. The text overload hands
 * its characters on as bytes to the span overload, which feeds a local hasher: Update cuts the
 * input into 64-byte blocks, Transform mixes each block into four 32-bit words, and Finish pads
 * the input, appends its length and writes the words out. Finish changes the hasher, so one object
 * serves one digest. Each call makes its own, so calls share no mutable state.
 */
#include "framework/core/CryptographyUtility.h"

#include <array>
#include <cstring>

namespace Norvel::Utility {

namespace {

// MD5 computed here rather than through OpenSSL: these digests are checksums of a few files at start, and
// the library's first digest fetches its algorithm provider, which costs more than hashing the files.
class Md5 {
 public:
  // Between calls fewer than 64 bytes wait in block_. Adding 100 bytes hashes one block and keeps
  // 36; adding 40 more takes 28 to fill the block, hashes it and keeps 12.
  void Update(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;  // an empty span may have no data at all (memcpy wants a pointer even for 0)
    length_ += size;
    if (used_ > 0) {
      const std::size_t take = std::min(size, block_.size() - used_);
      std::memcpy(block_.data() + used_, data, take);
      used_ += take;
      data += take;
      size -= take;
      // The input is used up here; going on would reset used_ and lose the waiting bytes.
      if (used_ < block_.size()) return;
      Transform(block_.data());
      used_ = 0;
    }
    for (; size >= 64; data += 64, size -= 64) Transform(data);
    std::memcpy(block_.data(), data, size);
    used_ = size;
  }

  std::array<std::uint8_t, 16> Finish() {
    // Taken before padding, because Update adds the padding to length_ as well.
    const std::uint64_t bits = length_ * 8;
    static constexpr std::uint8_t kPad[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes waiting it adds 53; with
    // 60 it adds 60, running into another block. The count is 1 to 64, so the 0x80 marker is
    // always written and kPad is long enough.
    Update(kPad, used_ < 56 ? 56 - used_ : 120 - used_);
    std::uint8_t tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = std::uint8_t(bits >> (8 * i));
    Update(tail, 8);
    std::array<std::uint8_t, 16> digest{};
    // Low byte first: digest[5] is bits 8 to 15 of state_[1].
    for (int i = 0; i < 16; ++i) digest[i] = std::uint8_t(state_[i / 4] >> (8 * (i % 4)));
    return digest;
  }

 private:
  // The shifts used run from 4 to 23; a count of 0 would shift by 32, which is undefined.
  static std::uint32_t Rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

  void Transform(const std::uint8_t* p) {
    static constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    static constexpr std::uint32_t kSine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    // Assembled byte by byte, so the result does not depend on the machine's byte order or on the
    // alignment of `p`.
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
      m[i] = std::uint32_t(p[4 * i]) | std::uint32_t(p[4 * i + 1]) << 8 | std::uint32_t(p[4 * i + 2]) << 16 |
             std::uint32_t(p[4 * i + 3]) << 24;
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f;
      int g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      // Computed before the variables move along, since it needs the old `a` and `b`. The sums
      // wrap modulo 2^32, as MD5 requires.
      const std::uint32_t next = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
      a = d;
      d = c;
      c = b;
      b = next;
    }
    // The block's result is added to the earlier state, not stored over it, so every block affects
    // the digest.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
  }

  std::uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

std::string CryptographyUtility::MD5(std::string_view input) {
  return MD5(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
}

std::string CryptographyUtility::MD5(std::span<const std::uint8_t> data) {
  Md5 md5;
  md5.Update(data.data(), data.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (const std::uint8_t byte : md5.Finish()) {
    // High half first and always two digits, so byte 0x0a gives "0a" and the length stays 32.
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

}  // namespace Norvel::Utility
