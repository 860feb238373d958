// Image bombs: a few bytes of PNG claiming a huge picture are refused from the header, before decoding.
#include "engine/render/Texture2D.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, Crc32(out.data() + start, out.size() - start));
}

// A PNG header for width x height with no picture data: all a decoder needs to allocate the whole image.
std::vector<std::uint8_t> PngClaiming(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                                      std::uint8_t colourType) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> header;
  Put32(header, width);
  Put32(header, height);
  header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  Chunk(png, "IEND", {});
  return png;
}

TEST(TextureLimits, ImagesClaimingTooMuchAreRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    std::uint8_t bitDepth, colourType;
    const char* message;
  } cases[] = {
      {"too wide", 20000, 1, 8, 6, "per side"},
      {"too many pixels", 8000, 8000, 8, 6, "in all are accepted"},
      {"16-bit RGBA decoding to 128 MiB", 4096, 4096, 16, 6, "bytes are accepted"},
      {"8-bit RGBA decoding to 128 MiB", 8192, 4096, 8, 6, "in all are accepted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto png = PngClaiming(c.width, c.height, c.bitDepth, c.colourType);
    EXPECT_LT(png.size(), 100u);
    std::string error;
    EXPECT_EQ(Texture2D::LoadImage(png, &error), nullptr);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Within the limits the header passes and the missing picture is what the decoder refuses.
  std::string error;
  EXPECT_EQ(Texture2D::LoadImage(PngClaiming(64, 64, 8, 6), &error), nullptr);
  EXPECT_NE(error.find("cannot be decoded"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine
