// A fresh folder under the system's temporary directory, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "sandbash");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

  // Writes a file below the folder (creating its folders) and returns its full path.
  std::filesystem::path Write(const std::filesystem::path& rel, std::string_view content) const;
  std::string Read(const std::filesystem::path& rel) const;  // "" when missing

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
