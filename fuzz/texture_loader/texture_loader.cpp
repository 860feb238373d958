// Fuzzes the texture loader (PNG/JPG bytes from downloads and bundles): it decodes or refuses with a
// reason, and a decoded texture is within the loader's size limits.
#include "engine/render/Texture2D.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto texture = engine::Texture2D::LoadImage(std::span<const std::uint8_t>(data, size), &error, "fuzz.png");
  if (!texture) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (texture->width() <= 0 || texture->height() <= 0 || texture->width() > engine::Texture2D::kMaxSide ||
      texture->height() > engine::Texture2D::kMaxSide)
    __builtin_trap();
  if (texture->pixels().size() != static_cast<std::size_t>(texture->width()) * texture->height() * 4)
    __builtin_trap();
  return 0;
}
