// Sampling of the bezier chain into the vertex path.
#include "game/course/BezierPath.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

namespace game {

using engine::Vector3;

void BezierPath::Reflect(engine::TypeBuilder<BezierPath>& t) {
  t.Base<engine::Component>();
  t.Field("points", &BezierPath::points);
  t.Field("isClosed", &BezierPath::isClosed);
  t.Field("controlMode", &BezierPath::controlMode);
  t.Field("autoControlLength", &BezierPath::autoControlLength);
  t.Field("vertexSpacing", &BezierPath::vertexSpacing);
  t.Field("defaultSplineOffset", &BezierPath::defaultSplineOffset);
  t.Field("roadWith", &BezierPath::roadWith);
}

// Bernstein form over four consecutive points. The weights sum to 1: t = 0 gives p[0], t = 1 gives
// p[3], and t = 0.5 weighs them 1/8, 3/8, 3/8, 1/8.
Vector3 BezierPath::EvaluateCubic(const Vector3* p, float t) {
  const float u = 1 - t;
  return p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
}

// Gives a direction whose length varies with t. It is zero at an end whose control sits on its
// anchor, a case Rebuild handles.
Vector3 BezierPath::EvaluateCubicDerivative(const Vector3* p, float t) {
  const float u = 1 - t;
  return (p[1] - p[0]) * (3 * u * u) + (p[2] - p[1]) * (6 * u * t) + (p[3] - p[2]) * (3 * t * t);
}

// Five automatic anchors make 5 segments closed or 4 open. In Free mode 12 points closed or 13
// open both make 4, and integer division drops leftover points.
std::size_t BezierPath::SegmentCount() const {
  const std::size_t n = points.size();
  if (controlMode == BezierControlMode::Automatic) {
    if (n < 2) return 0;
    return isClosed ? n : n - 1;
  }
  if (isClosed) return n / 3;
  return n < 4 ? 0 : (n - 1) / 3;
}

std::vector<Vector3> BezierPath::WorldSegments() const {
  std::vector<Vector3> out;
  const std::size_t segments = SegmentCount();
  if (segments == 0) return out;
  const engine::Transform& tr = transform();
  auto world = [&](const Vector3& p) { return tr.TransformPoint(p); };
  out.reserve(segments * 4);
  const std::size_t n = points.size();
  if (controlMode == BezierControlMode::Free) {
    for (std::size_t s = 0; s < segments; ++s) {
      // The modulo closes the loop: with 12 points, the last segment reads 9, 10, 11 and then 0.
      // Neighbouring segments each store the anchor they share.
      for (std::size_t k = 0; k < 4; ++k) out.push_back(world(points[(3 * s + k) % n]));
    }
    return out;
  }
  // Automatic controls: each anchor's tangent bisects the directions to its neighbours, and each control
  // sits a share of the distance to that neighbour away, so sharp and gentle bends both stay smooth.
  std::vector<Vector3> anchors(n);
  for (std::size_t i = 0; i < n; ++i) anchors[i] = world(points[i]);
  auto tangentAt = [&](std::size_t i) -> Vector3 {
    // An end anchor of an open chain has one neighbour, so its tangent follows that single leg.
    const bool hasPrev = isClosed || i > 0;
    const bool hasNext = isClosed || i + 1 < n;
    Vector3 dir{0, 0, 0};
    if (hasNext) dir += engine::Normalized(anchors[(i + 1) % n] - anchors[i]);
    // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero: for i = 0
    // and n = 4 it gives 3.
    if (hasPrev) dir -= engine::Normalized(anchors[(i + n - 1) % n] - anchors[i]);
    return engine::Normalized(dir);
  };
  for (std::size_t s = 0; s < segments; ++s) {
    const Vector3& a = anchors[s];
    const Vector3& b = anchors[(s + 1) % n];
    const float len = engine::Distance(a, b) * autoControlLength;
    out.push_back(a);
    out.push_back(a + tangentAt(s) * len);
    // Subtracted because this control lies before b. Both segments meeting at an anchor use the
    // same tangent, so the direction does not jump there.
    out.push_back(b - tangentAt((s + 1) % n) * len);
    out.push_back(b);
  }
  return out;
}

void BezierPath::Rebuild() const {
  const std::vector<Vector3> chain = WorldSegments();
  const std::size_t segments = chain.size() / 4;
  if (controlMode == BezierControlMode::Free && !points.empty()) {
    const bool fits =
        isClosed ? points.size() % 3 == 0 : (points.size() >= 4 && (points.size() - 1) % 3 == 0);
    if (!fits)
      engine::Console::Warning("AR: path '" + gameObject().name() + "' has " + std::to_string(points.size()) +
                               " points; a " + (isClosed ? "closed" : "open") + " free chain needs " +
                               (isClosed ? "a multiple of 3" : "3 per segment plus 1") +
                               ". Extra points are ignored.");
  }
  std::vector<Vector3> vertices;
  std::vector<Vector3> tangents;
  // The floor keeps a zero or negative vertexSpacing from breaking the division below.
  const float spacing = std::max(0.05f, vertexSpacing);
  constexpr int kFine = 16;  // arc-length table samples per output vertex
  std::vector<float> table;
  for (std::size_t s = 0; s < segments; ++s) {
    const Vector3* p = &chain[4 * s];
    // Rough length first, to pick the vertex count; then an arc-length table to space vertices evenly.
    float rough = 0;
    Vector3 prev = p[0];
    for (int k = 1; k <= 32; ++k) {
      Vector3 q = EvaluateCubic(p, k / 32.0f);
      rough += engine::Distance(prev, q);
      prev = q;
    }
    // Rounds up, so a rough length of 10.4 at spacing 1 gives 11 divisions and 176 table steps.
    // The minimum of 1 covers a segment of zero length.
    const int divisions = std::max(1, static_cast<int>(std::ceil(rough / spacing)));
    const int fine = divisions * kFine;
    table.assign(static_cast<std::size_t>(fine) + 1, 0.0f);
    prev = p[0];
    for (int k = 1; k <= fine; ++k) {
      Vector3 q = EvaluateCubic(p, static_cast<float>(k) / fine);
      table[static_cast<std::size_t>(k)] = table[static_cast<std::size_t>(k) - 1] + engine::Distance(prev, q);
      prev = q;
    }
    const float total = table.back();
    const bool lastSegment = s + 1 == segments;
    // Only the last segment of an open chain emits its end point; in a closed one that point is
    // the first vertex again.
    const int emit = (lastSegment && !isClosed) ? divisions + 1 : divisions;  // the end is the next start
    for (int v = 0; v < emit; ++v) {
      const float target = total * static_cast<float>(v) / divisions;
      // Finds the table step that contains the target length. Target 0 matches index 0, so k is
      // raised to 1 to keep k - 1 valid, and the upper limit covers rounding past the last entry.
      auto it = std::lower_bound(table.begin(), table.end(), target);
      std::size_t k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, it - table.begin()));
      k = std::min(k, table.size() - 1);
      const float a = table[k - 1], b = table[k];
      // Interpolates within the step: between 2.0 and 2.5, a target of 2.1 gives 0.2, and with k =
      // 5 and fine = 16 that makes t = 4.2 / 16 = 0.2625. Equal entries would divide by zero, so
      // they use 0.
      const float local = b > a ? (target - a) / (b - a) : 0.0f;
      const float t = std::clamp((static_cast<float>(k - 1) + local) / fine, 0.0f, 1.0f);
      vertices.push_back(EvaluateCubic(p, t));
      Vector3 d = EvaluateCubicDerivative(p, t);
      // With no usable derivative, the segment's chord stands in as the tangent.
      if (engine::SqrMagnitude(d) == 0) d = p[3] - p[0];
      tangents.push_back(d);
    }
  }
  // Too few points for a segment still yield one vertex at the first point, so only a chain
  // without points builds an empty path.
  if (vertices.empty() && !points.empty()) {
    vertices.push_back(transform().TransformPoint(points.front()));
    tangents.push_back(engine::kVectorForward);
  }
  path_.Build(std::move(vertices), std::move(tangents), isClosed);
}

const VertexPath& BezierPath::path() const {
  const std::uint64_t version = transform().version();
  // Only a changed pose or point count is noticed here. Moving a point or changing a setting keeps
  // the count, so it needs MarkDirty, or the old samples stay in use.
  if (dirty_ || version != builtVersion_ || points.size() != builtPointCount_) {
    Rebuild();
    dirty_ = false;
    builtVersion_ = version;
    builtPointCount_ = points.size();
  }
  return path_;
}

// Each of these queries fetches path() anew, so a pending rebuild happens before the answer is
// computed.
Vector3 BezierPath::GetPointAtDistance(float distance) const {
  return path().GetPointAtDistance(distance, EndOfPathInstruction::Loop);
}
Vector3 BezierPath::GetDirectionAtDistance(float distance) const {
  return path().GetDirectionAtDistance(distance, EndOfPathInstruction::Loop);
}
Vector3 BezierPath::GetClosestPointOnPath(const Vector3& position) const {
  return path().GetClosestPointOnPath(position);
}
// Area stores this result, so rebuilding the path later does not update distances already taken
// from it.
float BezierPath::GetClosestDistanceAlongPath(const Vector3& position) const {
  return path().GetClosestDistanceAlongPath(position);
}

}  // namespace game
