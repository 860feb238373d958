// Layer indices and masks of the game's named layers, looked up by name from the project's layer table
// the first time they are used.
#pragma once

#include <cstdint>

namespace game {

struct LayersExt {
  int Default_INT = 0;
  int Track_INT = -1;
  int Bonus_INT = -1;
  std::uint32_t Default_Bit = 0;  // 1 << index of "Default"
  std::uint32_t Track_Bit = 0;    // 1 << index of "Track"; the ground-snapping mask

  // The layer names; they double as tag names in the collision filters.
  static constexpr const char* DefaultStr = "Default";
  static constexpr const char* Track = "Track";
  static constexpr const char* BonusStr = "Bonus";
  static constexpr const char* vPart = "vPart";
  static constexpr const char* Attacker = "Attacker";
  static constexpr const char* Obstacle = "Obstacle";
  static constexpr const char* Scenery = "Scenery";
  static constexpr const char* Vehicle = "Vehicle";
  static constexpr const char* DestroPart = "DestroPart";

  static const LayersExt& Get();  // filled on first use
};

struct LayerMaskID {
  int Default = 0;
  struct BitLayer {
    std::uint32_t Default = 0;
    std::uint32_t Track = 0;
  } bitLayer;
  static const LayerMaskID& Get();
};

struct LayerMasks {
  int Track = -1;
  static const LayerMasks& Get();
};

struct LayerMaskExtensions {
  // One layer index for a mask: 0 for an empty mask, else the lowest set bit among bits 1..31, and -1 when
  // none of those is set (bit 0 alone is not examined).
  static int ToSingleLayer(std::uint32_t mask);
};

}  // namespace game
