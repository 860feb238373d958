// The course component: a chain of cubic bezier segments, open or closed, sampled into a VertexPath.
// Everything the game asks of a course goes through path(), which is rebuilt when the points or the
// object's pose change, so callers never keep the vertex path between calls.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "game/course/VertexPath.h"

#include <cstdint>
#include <vector>

namespace game {

enum class BezierControlMode {
  Free,       // points = anchor, control, control, anchor, ... (a closed chain ends with two controls)
  Automatic,  // points = anchors only; smooth controls are derived from the neighbours
};

class BezierPath : public engine::Component {
 public:
  // Control points in the object's local frame; see `controlMode`.
  std::vector<engine::Vector3> points;
  bool isClosed = true;
  BezierControlMode controlMode = BezierControlMode::Free;
  float autoControlLength = 0.4f;  // Automatic: control distance as a share of the distance to the neighbour
  float vertexSpacing = 1.0f;      // world units between vertices of the sampled path
  float defaultSplineOffset = 9;   // lateral corridor half-width outside any offset range (world units)
  float roadWith = 9;              // road width, for drawing the course only

  static void Reflect(engine::TypeBuilder<BezierPath>& t);

  // The sampled course in world space; rebuilt on first use after the points or the pose changed.
  const VertexPath& path() const;
  // Call after editing `points` or the settings directly.
  void MarkDirty() { dirty_ = true; }

  // The four course operations the game uses, always in loop mode.
  engine::Vector3 GetPointAtDistance(float distance) const;
  engine::Vector3 GetDirectionAtDistance(float distance) const;
  engine::Vector3 GetClosestPointOnPath(const engine::Vector3& position) const;
  float GetClosestDistanceAlongPath(const engine::Vector3& position) const;
  float length() const { return path().length(); }

  // The bezier chain in world space: 4 points per segment (start, control, control, end).
  std::vector<engine::Vector3> WorldSegments() const;
  std::size_t SegmentCount() const;
  static engine::Vector3 EvaluateCubic(const engine::Vector3* p, float t);
  static engine::Vector3 EvaluateCubicDerivative(const engine::Vector3* p, float t);

  void Awake() override { dirty_ = true; }

 private:
  void Rebuild() const;

  mutable VertexPath path_;
  mutable bool dirty_ = true;
  mutable std::uint64_t builtVersion_ = ~std::uint64_t{0};
  mutable std::size_t builtPointCount_ = 0;
};

}  // namespace game

template <>
struct engine::EnumTraits<game::BezierControlMode> {
  static constexpr std::pair<game::BezierControlMode, const char*> entries[] = {
      {game::BezierControlMode::Free, "Free"}, {game::BezierControlMode::Automatic, "Automatic"}};
};
