// The drivable surface of a course, built from its path when the level loads: a flat road with a
// sloping shoulder on each side, as one static mesh collider (and the mesh to draw) on this object, so
// the ground always matches the course the cars follow.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Reflection.h"

#include <memory>

namespace engine {
class Mesh;
}

namespace game {

class BezierPath;

class CourseRoad : public engine::Component {
 public:
  engine::WeakRef<BezierPath> path;  // empty: the path on this object
  float halfWidth = 10;              // flat road each side of the path (world units)
  float shoulderWidth = 3;           // sloping strip beyond the road's edge
  float shoulderDrop = 0.3f;         // how much lower the shoulder's outer edge lies
  float heightBelowPath = 0;         // the road surface lies this far below the path line
  float sampleSpacing = 2;           // distance between cross sections along the path

  static void Reflect(engine::TypeBuilder<CourseRoad>& t);

  void Awake() override;
  // Builds (or rebuilds) the surface now.
  void Build();
  const std::shared_ptr<engine::Mesh>& mesh() const { return mesh_; }

 private:
  std::shared_ptr<engine::Mesh> mesh_;
};

}  // namespace game
