// The project's 32 named layers, the layer-pair collision table and layer masks.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

struct LayerMask {
  std::uint32_t value = 0;
  bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
  static LayerMask Everything() { return {0xFFFFFFFFu}; }
  static LayerMask Of(int layer) { return {layer >= 0 && layer < 32 ? 1u << layer : 0u}; }
  friend bool operator==(LayerMask, LayerMask) = default;
};

class Layers {
 public:
  static constexpr int kCount = 32;
  // Names of the built-in layers 0..7 ("Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI",
  // "", "") and of the project's own, set from data/ProjectSettings/layers.json at start.
  static std::string_view LayerToName(int layer);      // "" for an unnamed layer
  static int NameToLayer(std::string_view name);       // -1 when no layer has that name
  static void SetName(int layer, std::string name);
  static LayerMask GetMask(std::initializer_list<std::string_view> names);

  // Whether bodies on the two layers collide (default: every pair does).
  static bool GetCollision(int a, int b);
  static void IgnoreLayerCollision(int a, int b, bool ignore = true);
  static void ResetToDefaults();

  // The project's table: {"layers": {"8": "Track", ...}, "ignoreCollisions": [["Track", "Water"], ...]}
  // (pairs by name or number). On an error nothing changes and `error` says what to fix.
  static bool LoadFromText(std::string_view jsonText, std::string& error);
};

}  // namespace engine
