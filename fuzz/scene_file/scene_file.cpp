// Feeds arbitrary bytes to the scene loader as a scene file: it must refuse or load, never crash.
#include "../FuzzProbe.h"
#include "engine/core/Assets.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<engine::Runtime> runtime = [] {
    engine::Console::SetQuiet(true);
    engine::Console::SetFileEnabled(false);
    auto rt = std::make_unique<engine::Runtime>();
    engine::TypeRegistry::Get().RegisterComponent<FuzzProbe>("FuzzProbe");
    return rt;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  engine::SceneLoader::LoadFromText(text, "levels/fuzz.json", /*commit=*/true);
  // A frame runs the life cycle of whatever loaded, and its end destroys what was marked.
  runtime->Frame();
  return 0;
}
