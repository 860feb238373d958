/*
 * Copies the engine's folders and headless flag into one static record, which the getters read
 * without asking the engine again. Until CacheRuntimeValues has run, they report batch mode and
 * empty paths.
 */
#include "framework/core/Application.h"

#include "engine/core/Application.h"
#include "engine/core/Runtime.h"

namespace Norvel::Kovel {
namespace {
struct Values {
  bool batchMode = true;
  std::string dataPath, persistentDataPath, temporaryCachePath, streamingAssetsPath;
};
Values& V() {
  static Values v;
  return v;
}
}  // namespace

void Application::CacheRuntimeValues() {
  Values& v = V();
  // No runtime counts as batch mode; Exists is tested first so that Current is not called without
  // one.
  v.batchMode = !engine::Runtime::Exists() || engine::Runtime::Current().def().headless;
  v.dataPath = engine::Application::dataPath().string();
  v.persistentDataPath = engine::Application::persistentDataPath().string();
  v.temporaryCachePath = engine::Application::temporaryCachePath().string();
  v.streamingAssetsPath = engine::Application::streamingAssetsPath().string();
}

bool Application::IsBatchMode() { return V().batchMode; }
const std::string& Application::DataPath() { return V().dataPath; }
const std::string& Application::PersistentDataPath() { return V().persistentDataPath; }
const std::string& Application::TemporaryCachePath() { return V().temporaryCachePath; }
const std::string& Application::StreamingAssetsPath() { return V().streamingAssetsPath; }

}  // namespace Norvel::Kovel
