#include "app/DataFolders.h"

#include <cstdlib>
#include <system_error>

#ifndef SANDBASH_SOURCE_DATA_DIR
#define SANDBASH_SOURCE_DATA_DIR ""
#endif

namespace app {

DataFolderChoice ChooseDataFolder(const std::string& option) {
  if (!option.empty()) return {option, "--data-dir"};
  if (const char* env = std::getenv("SANDBASH_DATA_DIR"); env && *env) return {env, "SANDBASH_DATA_DIR"};
  std::error_code ec;
  const std::filesystem::path source = SANDBASH_SOURCE_DATA_DIR;
  if (!source.empty() && std::filesystem::is_directory(source, ec)) return {source, "the source tree"};
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto installed = exe.parent_path().parent_path() / "share" / "sandbash" / "data";
  return {installed, "the installation"};
}

}  // namespace app
