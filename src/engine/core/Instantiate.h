// Copying object trees (Instantiate): the source -> copy map that remaps references inside the copied tree.
#pragma once

#include "engine/core/Handle.h"

#include <cstdint>
#include <unordered_map>

namespace engine {

class GameObject;
class Scene;
class Transform;

class CopyContext {
 public:
  void Map(Handle source, Handle copy) { map_[source.Pack()] = copy; }
  // The copy of a target inside the copied tree; the source itself when it lies outside.
  Handle Remap(Handle source) const {
    auto it = map_.find(source.Pack());
    return it == map_.end() ? source : it->second;
  }

 private:
  std::unordered_map<std::uint64_t, Handle> map_;
};

// Copies `original` into `parent` (null: a root of `scene`) without any life-cycle call; the caller runs
// them. Records the copied handles in ctx.
GameObject& CopyTree(const GameObject& original, Scene& scene, Transform* parent, CopyContext& ctx);

}  // namespace engine
