// Where the executable finds its read-only data folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace app {

struct DataFolderChoice {
  std::filesystem::path path;
  std::string source;  // "--data-dir", "SANDBASH_DATA_DIR", "the source tree", "the installation"
};

// --data-dir when given, else $SANDBASH_DATA_DIR, else the source tree's data folder this build was made
// from (when it exists), else <executable's folder>/../share/sandbash/data.
DataFolderChoice ChooseDataFolder(const std::string& option);

// "" when the chosen data folder is a folder; otherwise what is wrong with it and how to fix it.
std::string CheckDataFolder(const DataFolderChoice& data);

// The level names under <data>/levels/ ("first", "sample"), sorted.
std::vector<std::string> LevelNames(const std::filesystem::path& dataDir);

// "" when `file` (what `level` resolved to) exists; otherwise that there is no such level, and which
// levels there are.
std::string CheckLevelExists(const std::string& level, const std::filesystem::path& file,
                             const std::filesystem::path& dataDir);

}  // namespace app
