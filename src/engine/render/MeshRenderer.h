// Draws its object's mesh (the MeshFilter's) or, without one, the shapes of its colliders, flat-shaded in
// one colour. State only: the window's renderer reads it.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace engine {

class MeshRenderer final : public Component {
 public:
  static void Reflect(TypeBuilder<MeshRenderer>& t);  // "color", "castShadows", "drawColliders"

  Color color{0.8f, 0.8f, 0.8f, 1};
  bool castShadows = true;
  bool drawColliders = false;  // draw the collider shapes even when a mesh is present
};

}  // namespace engine
