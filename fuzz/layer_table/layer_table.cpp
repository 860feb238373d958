// Fuzzes the project's layer table reader (data/ProjectSettings/layers.json): it loads or refuses with a
// reason, and a refused table changes nothing.
#include "engine/core/Layers.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::Layers::ResetToDefaults();
  std::string error;
  const bool loaded =
      engine::Layers::LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (!loaded) {
    if (error.empty()) __builtin_trap();  // a refusal says why
    if (engine::Layers::LayerToName(0) != "Default" || !engine::Layers::GetCollision(8, 9)) __builtin_trap();
  }
  for (int layer = -1; layer <= engine::Layers::kCount; ++layer) {
    const auto name = engine::Layers::LayerToName(layer);
    if (!name.empty() && engine::Layers::NameToLayer(name) < 0) __builtin_trap();
  }
  return 0;
}
