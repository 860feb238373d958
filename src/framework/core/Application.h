// Run-time values of the application cached once at start-up, so that any thread can read them.
#pragma once

#include <string>

namespace Norvel::Kovel {

class Application {
 public:
  static constexpr bool ApplicationIsPlaying = true;
  static constexpr bool IsDevelopmentBuild = false;

  // Fills the values from the engine (its folders and whether it runs headless). Runs once at program
  // start; later calls refresh them (tests that change folders).
  static void CacheRuntimeValues();

  static bool IsBatchMode();
  static const std::string& DataPath();             // the read-only data folder
  static const std::string& PersistentDataPath();   // the per-user writable folder
  static const std::string& TemporaryCachePath();   // the cache folder
  static const std::string& StreamingAssetsPath();  // the read-only asset folder
};

}  // namespace Norvel::Kovel
