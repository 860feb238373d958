// The level's kill floor: a height below which loose dynamic bodies are taken out of the simulation.
#pragma once

#include "engine/core/Component.h"

namespace engine {

// One per level. While it is active and enabled, a dynamic body whose centre of mass drops below `height`
// is stopped and put to sleep (it stays where it is and costs the step nothing); setting its pose or its
// velocity, or waking it, brings it back.
class KillFloor final : public Component {
 public:
  static void Reflect(TypeBuilder<KillFloor>& t);  // "height"

  float height() const { return height_; }  // world y, m
  void SetHeight(float y);

  void OnEnable() override;
  void OnDisable() override;

 private:
  float height_ = -100.0f;
  bool applied_ = false;
};

}  // namespace engine
