// Writing a drawn frame to a PNG file (stb_image_write; Debian's libstb carries the implementation).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// RGBA rows from the top. Writes to a temporary file beside `file` and renames it, so a reader never sees
// half an image. False (and why) when the folder is missing or not writable.
bool WritePng(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

}  // namespace engine
