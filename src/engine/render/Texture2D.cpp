// PNG/JPG decoding through stb_image (Debian's libstb carries the implementation).
#include "engine/render/Texture2D.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace engine {

Texture2D::Texture2D(int width, int height, std::vector<std::uint8_t> rgba, std::string name)
    : width_(width), height_(height), pixels_(std::move(rgba)), name_(std::move(name)) {
  // The signs are tested first because a negative side cast to size_t becomes a huge number. The
  // size is read from pixels_, as rgba has already been moved from. A 0 x 0 texture with no bytes
  // passes.
  if (width < 0 || height < 0 || pixels_.size() != static_cast<std::size_t>(width) * height * 4)
    throw std::invalid_argument("Texture2D: pixel data must hold width * height * 4 bytes");
}

bool Texture2D::LooksLikePngOrJpg(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr std::uint8_t kJpg[] = {0xFF, 0xD8, 0xFF};
  auto startsWith = [&](std::span<const std::uint8_t> sig) {
    // The length test must come first: std::equal reads sig.size() bytes and would run past the
    // end of shorter input.
    return bytes.size() >= sig.size() && std::equal(sig.begin(), sig.end(), bytes.begin());
  };
  return startsWith(kPng) || startsWith(kJpg);
}

std::shared_ptr<Texture2D> Texture2D::LoadImage(std::span<const std::uint8_t> bytes, std::string* error,
                                                std::string name) {
  auto fail = [&](std::string why) -> std::shared_ptr<Texture2D> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  // stb_image knows more formats than these two, so the signature check keeps the others away from
  // it.
  if (!LooksLikePngOrJpg(bytes)) return fail("the data is neither PNG nor JPG");
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return fail("the image data is larger than 2 GiB");
  const auto* data = bytes.data();
  const int length = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &w, &h, &channels))
    return fail(std::string("the image header cannot be read: ") + stbi_failure_reason());
  // Widened to 64 bits before multiplying. 8192 x 2048 is exactly kMaxPixels and passes; 8192 x
  // 8192 has legal sides but four times the pixels and is refused.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || static_cast<std::int64_t>(w) * h > kMaxPixels)
    return fail("the image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
                std::to_string(kMaxSide) + " per side and " + std::to_string(kMaxPixels) + " in all are accepted");
  const std::int64_t bytesPerChannel = stbi_is_16_bit_from_memory(data, length) ? 2 : 1;
  // At least four channels are counted because the result is RGBA even for a grey image. 4096 x
  // 4096 at 8 bits gives 67108864 bytes, exactly the limit; at 16 bits it doubles and is refused.
  const std::int64_t decodedBytes =
      static_cast<std::int64_t>(w) * h * std::max(channels, 4) * bytesPerChannel;
  if (decodedBytes > kMaxDecodedBytes)
    return fail("the image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels of " +
                std::to_string(channels) + " channels of " + std::to_string(8 * bytesPerChannel) + " bits (" +
                std::to_string(decodedBytes) + " bytes decoded); at most " + std::to_string(kMaxDecodedBytes) +
                " bytes are accepted");
  // The last argument asks for four channels, while `channels` still receives the file's own
  // count.
  stbi_uc* decoded = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
  if (!decoded) return fail(std::string("the image cannot be decoded: ") + stbi_failure_reason());
  std::vector<std::uint8_t> rgba(decoded, decoded + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(decoded);
  return std::make_shared<Texture2D>(w, h, std::move(rgba), std::move(name));
}

std::uint32_t Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // In a texture 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace engine
