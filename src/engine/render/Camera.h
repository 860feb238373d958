// A camera of the scene: where the view is drawn from (its object's pose) and how wide it looks. The
// window draws through the enabled camera with the highest depth; headless runs keep the state only.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace engine {

class Camera final : public Component {
 public:
  static void Reflect(TypeBuilder<Camera>& t);  // "fieldOfView", "nearClipPlane", "farClipPlane", "depth",
                                                // "backgroundColor"

  // The enabled camera on an active object with the highest depth (the first in scene order on a tie);
  // nullptr when there is none.
  static Camera* main();

  float fieldOfView = 60;      // vertical, degrees
  float nearClipPlane = 0.3f;  // metres
  float farClipPlane = 1000;   // metres
  float depth = 0;             // drawing order; the highest is the main camera
  Color backgroundColor{0.55f, 0.72f, 0.9f, 1};
};

}  // namespace engine
