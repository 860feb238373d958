// A 2D texture in memory: RGBA, 8 bits per channel, rows from the top. Made from PNG or JPG bytes; the
// renderer uploads it when it draws it. Immutable once decoded, so it can be shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Texture2D {
 public:
  // Images larger than this are refused before decoding (a few bytes of PNG can claim gigapixels): at most
  // kMaxSide pixels a side, kMaxPixels in all, and kMaxDecodedBytes for the decoder's own buffer (16-bit
  // channels take twice the room) as for the RGBA result.
  static constexpr int kMaxSide = 8192;
  static constexpr std::int64_t kMaxPixels = 16ll * 1024 * 1024;
  static constexpr std::int64_t kMaxDecodedBytes = 64ll * 1024 * 1024;

  Texture2D(int width, int height, std::vector<std::uint8_t> rgba, std::string name = {});

  // Decodes PNG or JPG bytes (other formats are refused). On failure returns nullptr and, when `error` is
  // given, says why.
  static std::shared_ptr<Texture2D> LoadImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                                              std::string name = {});
  // PNG or JPG by its first bytes; false for anything else.
  static bool LooksLikePngOrJpg(std::span<const std::uint8_t> bytes);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  // width * height * 4 bytes, row after row from the top.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // The pixel at (x, y), y counted from the top; each channel 0..255, packed as 0xRRGGBBAA.
  std::uint32_t GetPixel(int x, int y) const;

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
  std::string name_;
};

}  // namespace engine
