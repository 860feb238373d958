/*
 * Resolves layer names to indices and masks once per struct, in function-local statics. Later
 * changes to the layer table therefore do not reach the stored values.
 */
#include "game/flow/LayersExt.h"

#include "engine/core/Layers.h"

namespace game {

namespace {
// Index 3 gives 8. An index outside 0..31, such as -1, gives an empty mask instead of an undefined
// shift.
std::uint32_t BitOf(int layer) { return layer >= 0 && layer < 32 ? (1u << layer) : 0u; }
}  // namespace

const LayersExt& LayersExt::Get() {
  static const LayersExt values = [] {
    LayersExt v;
    v.Default_INT = engine::Layers::NameToLayer(DefaultStr);
    v.Track_INT = engine::Layers::NameToLayer(Track);
    v.Bonus_INT = engine::Layers::NameToLayer(BonusStr);
    v.Default_Bit = BitOf(v.Default_INT);
    v.Track_Bit = BitOf(v.Track_INT);
    return v;
  }();
  return values;
}

const LayerMaskID& LayerMaskID::Get() {
  static const LayerMaskID values = [] {
    LayerMaskID v;
    v.Default = engine::Layers::NameToLayer("Default");
    v.bitLayer.Default = BitOf(v.Default);
    v.bitLayer.Track = BitOf(engine::Layers::NameToLayer("Track"));
    return v;
  }();
  return values;
}

const LayerMasks& LayerMasks::Get() {
  static const LayerMasks values = [] {
    LayerMasks v;
    v.Track = engine::Layers::NameToLayer("Track");
    return v;
  }();
  return values;
}

// Mask 12 (bits 2 and 3) gives 2, and mask 1 gives -1.
int LayerMaskExtensions::ToSingleLayer(std::uint32_t mask) {
  if (mask == 0) return 0;
  for (int i = 1; i < 32; ++i)
    if (mask & (1u << i)) return i;
  return -1;
}

}  // namespace game
