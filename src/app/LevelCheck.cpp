/*
 * Validates levels one after another without playing them, and reports each as ok or with its
 * errors. The runtime is built on the chosen data folder and the types are registered before the
 * first level is looked at. A bad level is counted and the rest are still checked; an exception
 * ends the whole check.
 */
#include "app/LevelCheck.h"

#include "app/CommandLine.h"
#include "app/DataFolders.h"
#include "app/Registration.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"

#include <exception>
#include <filesystem>
#include <ostream>

namespace app {

int CheckLevels(const std::vector<std::string>& levels, const std::string& dataDir, std::ostream& out,
                std::ostream& err) {
  const DataFolderChoice data = ChooseDataFolder(dataDir);
  if (const std::string why = CheckDataFolder(data); !why.empty()) {
    err << "check-level: " << why << "\n";
    return kExitFailure;
  }
  int failed = 0;
  try {
    engine::RuntimeDef def;
    def.dataDir = data.path;
    // Checking writes nothing the user keeps: the console log goes to a scratch folder.
    def.persistentDir = std::filesystem::temp_directory_path() / "sandbash-check-level";
    engine::Runtime runtime(def);
    RegisterAllTypes();
    for (const std::string& level : levels) {
      if (const std::string why = CheckLevelExists(level, engine::SceneManager::Resolve(level), data.path);
          !why.empty()) {
        // A missing file counts like an invalid level: of three levels with one missing, the other
        // two are still validated and the exit code is a failure.
        ++failed;
        err << level << ": " << why << "\n";
        continue;
      }
      const engine::SceneLoadResult r = engine::SceneManager::Validate(level);
      if (r.ok) {
        out << level << ": ok\n";
      } else {
        ++failed;
        err << level << ": " << r.errors.size() << (r.errors.size() == 1 ? " error" : " errors") << "\n"
            << r.Describe() << "\n";
      }
    }
  } catch (const std::exception& e) {
    err << "check-level: " << e.what() << "\n";
    return kExitFailure;
  }
  // An empty list of levels counts as success.
  return failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace app
