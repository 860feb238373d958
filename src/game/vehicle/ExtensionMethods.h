// Small helpers over transforms.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Transform.h"

#include <span>

namespace REDudazuzOridare {

struct ExtensionMethods {
  // The element nearest to trans by squared distance (the first of equals); null for an empty list.
  static engine::Transform* GetClosest(const engine::Transform& trans,
                                       std::span<const engine::WeakRef<engine::Transform>> list);
  static engine::Transform* GetClosest(const engine::Transform& trans,
                                       std::span<engine::Transform* const> list);
};

}  // namespace REDudazuzOridare
