/*
 * Saves an RGBA frame as a PNG by writing a temporary file and renaming it over the target, so a
 * failed write leaves an existing picture untouched.
 */
#include "engine/render/Screenshot.h"

#include <stb/stb_image_write.h>

#include <system_error>

namespace engine {

bool WritePng(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
  // Four bytes a pixel with no row padding: 2 x 2 needs exactly 16. The cast widens the product
  // before it can overflow int.
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    error = "the frame to write has no pixels";
    return false;
  }
  std::error_code ec;
  const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "the folder '" + folder.string() + "' does not exist";
    return false;
  }
  // Kept in the target's folder so the rename stays within one directory.
  const auto temporary = std::filesystem::path(file.string() + ".tmp");
  if (!stbi_write_png(temporary.c_str(), width, height, 4, rgba.data(), width * 4)) {
    std::filesystem::remove(temporary, ec);
    const std::string name = file.string();
    error = "'" + name + "' could not be written";
    return false;
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    const std::string name = file.string();
    error = "'" + name + "' could not be written: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace engine
