// The area's link to its destructible prop: switching it on and off, restoring it, finding it.
#pragma once

#include "engine/core/Reflection.h"

namespace game {

class Area;

struct AreaProp {
  static void ReflectField(engine::TypeBuilder<Area>& t);  // "destroyable"
  static void SetEnabled(Area& area, bool enabled);
  // Restores the prop; false when the area has none.
  static bool Restore(Area& area);
  static void FindIn(Area& area);
};

}  // namespace game
