// Where the executable finds its read-only data folder.
#pragma once

#include <filesystem>
#include <string>

namespace app {

struct DataFolderChoice {
  std::filesystem::path path;
  std::string source;  // "--data-dir", "SANDBASH_DATA_DIR", "the source tree", "the installation"
};

// --data-dir when given, else $SANDBASH_DATA_DIR, else the source tree's data folder this build was made
// from (when it exists), else <executable's folder>/../share/sandbash/data.
DataFolderChoice ChooseDataFolder(const std::string& option);

}  // namespace app
