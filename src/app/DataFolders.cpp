/*
 * Picks the data folder and turns a wrong folder or level into a message the user can act on.
 * ChooseDataFolder records where the path came from, and CheckDataFolder names that source when
 * the path is no folder. LevelNames supplies the list that CheckLevelExists shows for an unknown
 * level.
 */
#include "app/DataFolders.h"

#include "app/Messages.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#ifndef SANDBASH_SOURCE_DATA_DIR
#define SANDBASH_SOURCE_DATA_DIR ""
#endif

namespace app {

DataFolderChoice ChooseDataFolder(const std::string& option) {
  if (!option.empty()) return {option, "--data-dir"};
  // A folder named by the option or the variable is returned unchecked, so a mistyped one is
  // reported later instead of being silently replaced by another. A variable set to nothing counts
  // as unset.
  if (const char* env = std::getenv("SANDBASH_DATA_DIR"); env && *env) return {env, "SANDBASH_DATA_DIR"};
  std::error_code ec;
  const std::filesystem::path source = SANDBASH_SOURCE_DATA_DIR;
  if (!source.empty() && std::filesystem::is_directory(source, ec)) return {source, "the source tree"};
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // A program at /opt/sb/bin/sandbash looks in /opt/sb/share/sandbash/data.
  const auto installed = exe.parent_path().parent_path() / "share" / "sandbash" / "data";
  return {installed, "the installation"};
}

std::string CheckDataFolder(const DataFolderChoice& data) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(data.path, ec);
  const std::string named = "the data folder '" + data.path.string() + "' (from " + data.source + ")";
  if (fs::is_directory(status)) return {};
  if (fs::exists(status))
    return named + " is not a folder; pass --data-dir DIR with the folder that holds levels/";
  return named + " does not exist; pass --data-dir DIR or set SANDBASH_DATA_DIR";
}

std::vector<std::string> LevelNames(const std::filesystem::path& dataDir) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing levels folder sets the error code, which ends the loop at once and gives an empty
  // list.
  for (std::filesystem::directory_iterator it(dataDir / "levels", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() == ".json" && it->is_regular_file(ec))
      names.push_back(it->path().stem().string());
  }
  // Directory iteration has no defined order, so sorting keeps the messages stable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string CheckLevelExists(const std::string& level, const std::filesystem::path& file,
                             const std::filesystem::path& dataDir) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    return "the level '" + Printable(level) + "' is a folder; give a level name or the path of a level file";
  if (std::filesystem::exists(file, ec)) return {};
  // The folder is scanned only once the level is known to be missing.
  const auto names = LevelNames(dataDir);
  std::string message = "there is no level '" + Printable(level) + "'";
  if (names.empty()) return message + " (and " + (dataDir / "levels").string() + " holds no levels)";
  message += "; the levels in " + (dataDir / "levels").string() + " are:";
  for (std::size_t i = 0; i < names.size(); ++i) message += (i ? ", " : " ") + names[i];
  return message + " (or give the path of a level file)";
}

}  // namespace app
