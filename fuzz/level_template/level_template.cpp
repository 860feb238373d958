// Fuzzes the template reader (data/templates/*.json): any bytes as a template file load or are refused
// with a reason, and a loaded template can be copied into the scene (every field kind, references inside
// it remapped) and destroyed again.
#include "../FuzzFiles.h"
#include "../FuzzProbe.h"
#include "engine/core/Application.h"
#include "engine/core/Assets.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<engine::Runtime> runtime = [] {
    engine::Console::SetQuiet(true);
    engine::Console::SetFileEnabled(false);
    engine::Application::Configure(fuzz_files::Scratch() / "data", fuzz_files::Scratch() / "persistent",
                                   fuzz_files::Scratch() / "cache");
    auto rt = std::make_unique<engine::Runtime>();
    engine::TypeRegistry::Get().RegisterComponent<FuzzProbe>("FuzzProbe");
    return rt;
  }();
  fuzz_files::Write(engine::Application::dataPath() / "templates/fuzz.json",
                    std::string_view(reinterpret_cast<const char*>(data), size));
  engine::AssetDatabase::Clear();
  std::string error;
  engine::TemplateRef ref = engine::AssetDatabase::LoadTemplate("templates/fuzz", error);
  if (!ref) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  engine::GameObject& copy = engine::Instantiate(*ref.Get());
  engine::Destroy(copy);
  runtime->Frame();
  return 0;
}
