// Polyline sampling of a course and its nearest-point tree.
#include "game/course/VertexPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace game {

using engine::Vector3;

namespace {

// Squared distance to the box, 0 inside it. No point in the box can be nearer, which is what lets
// Project discard whole subtrees. For example, x = 5 against a box spanning 0..2 on x, inside on
// the other axes, gives 9.
float SqrDistanceToBox(const Vector3& p, const Vector3& lo, const Vector3& hi) {
  float d = 0;
  for (int k = 0; k < 3; ++k) {
    float v = p[k];
    if (v < lo[k])
      d += (lo[k] - v) * (lo[k] - v);
    else if (v > hi[k])
      d += (v - hi[k]) * (v - hi[k]);
  }
  return d;
}

}  // namespace

void VertexPath::Clear() {
  vertices_.clear();
  tangents_.clear();
  cumulative_.clear();
  nodes_.clear();
  order_.clear();
  closed_ = false;
}

// Empty input leaves a cleared path, for which the queries return fixed defaults.
void VertexPath::Build(std::vector<Vector3> vertices, std::vector<Vector3> tangents, bool closedLoop) {
  Clear();
  if (vertices.empty()) return;
  // Missing tangents become forward and surplus ones are dropped, so both arrays can share an
  // index.
  tangents.resize(vertices.size(), engine::kVectorForward);
  closed_ = closedLoop && vertices.size() >= 2;
  vertices_ = std::move(vertices);
  tangents_ = std::move(tangents);
  for (auto& t : tangents_) {
    Vector3 n = engine::Normalized(t);
    t = engine::SqrMagnitude(n) > 0 ? n : engine::kVectorForward;
  }
  // Repeating the first vertex makes the seam an ordinary segment: 4 corners are stored as 5
  // vertices, and the queries can read i + 1 without wrapping.
  if (closed_) {
    vertices_.push_back(vertices_.front());
    tangents_.push_back(tangents_.front());
  }
  // Entry i is the length from the start to vertex i. The values never decrease, which the binary
  // search in Locate depends on.
  cumulative_.resize(vertices_.size());
  cumulative_[0] = 0;
  double sum = 0;  // double: long courses would drift in float
  for (std::size_t i = 1; i < vertices_.size(); ++i) {
    sum += engine::Distance(vertices_[i - 1], vertices_[i]);
    cumulative_[i] = static_cast<float>(sum);
  }

  const int segments = static_cast<int>(segmentCount());
  // A single vertex gets no tree; Project then falls back to ProjectBruteForce.
  if (segments == 0) return;
  // The tree sorts this list of indices, not the vertices, so a segment's index still tells its
  // place along the path.
  order_.resize(static_cast<std::size_t>(segments));
  for (int i = 0; i < segments; ++i) order_[static_cast<std::size_t>(i)] = i;
  nodes_.reserve(static_cast<std::size_t>(2 * (segments / kLeafSize + 1)));
  BuildNode(0, segments, 0);
}

// Builds the subtree over order_[begin, end) and returns its index. Nodes are addressed by index
// throughout because the recursive calls append to nodes_, which may move its elements.
int VertexPath::BuildNode(int begin, int end, int depth) {
  const int index = static_cast<int>(nodes_.size());
  nodes_.push_back({});
  Vector3 lo(std::numeric_limits<float>::max());
  Vector3 hi(-std::numeric_limits<float>::max());
  Vector3 clo = lo, chi = hi;  // bounds of segment centres, to pick the split axis
  for (int i = begin; i < end; ++i) {
    int s = order_[static_cast<std::size_t>(i)];
    const Vector3& a = vertices_[static_cast<std::size_t>(s)];
    const Vector3& b = vertices_[static_cast<std::size_t>(s) + 1];
    lo = glm::min(lo, glm::min(a, b));
    hi = glm::max(hi, glm::max(a, b));
    Vector3 c = (a + b) * 0.5f;
    clo = glm::min(clo, c);
    chi = glm::max(chi, c);
  }
  nodes_[static_cast<std::size_t>(index)].min = lo;
  nodes_[static_cast<std::size_t>(index)].max = hi;
  // A leaf has count > 0 and firstOrRight is its first slot in order_. The depth limit also bounds
  // the stack that Project needs.
  if (end - begin <= kLeafSize || depth >= kMaxDepth - 2) {
    nodes_[static_cast<std::size_t>(index)].firstOrRight = begin;
    nodes_[static_cast<std::size_t>(index)].count = end - begin;
    return index;
  }
  Vector3 extent = chi - clo;
  int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
  // Splitting by count, not position, always leaves both halves filled, even if all centres
  // coincide: 9 segments become 4 and 5.
  const int mid = begin + (end - begin) / 2;
  auto centre = [&](int s) {
    // The sum is not halved, since only the order of the centres matters.
    return vertices_[static_cast<std::size_t>(s)][axis] + vertices_[static_cast<std::size_t>(s) + 1][axis];
  };
  // Breaking ties by index gives a strict order, so equal centres are divided the same way on each
  // build.
  std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                   [&](int a, int b) { return centre(a) < centre(b) || (centre(a) == centre(b) && a < b); });
  // The left child must be built first: it lands at index + 1, where Project expects it, so only
  // the right child's index is stored.
  BuildNode(begin, mid, depth + 1);
  const int right = BuildNode(mid, end, depth + 1);
  nodes_[static_cast<std::size_t>(index)].firstOrRight = right;
  nodes_[static_cast<std::size_t>(index)].count = 0;
  return index;
}

// Maps a distance to a fraction of the length. For a length of 100, Loop turns -30 into 0.7 and
// 250 into 0.5, Reverse turns 130 into 0.7 on the way back, and Stop turns 130 into 1. In Loop the
// full length maps to 0, the start.
float VertexPath::TimeAtDistance(float distance, EndOfPathInstruction mode) const {
  const float len = length();
  if (len <= 0) return 0;
  float t = distance / len;
  switch (mode) {
    case EndOfPathInstruction::Loop:
      if (t < 0) t += std::ceil(-t);
      t = std::fmod(t, 1.0f);
      if (t < 0 || t >= 1) t = 0;  // rounding at the seam
      return t;
    case EndOfPathInstruction::Reverse: {
      t = std::fmod(std::fabs(t), 2.0f);
      return t > 1 ? 2 - t : t;
    }
    case EndOfPathInstruction::Stop:
      return std::clamp(t, 0.0f, 1.0f);
  }
  return 0;
}

void VertexPath::Locate(float distance, int& segment, float& t) const {
  const int segments = static_cast<int>(segmentCount());
  if (segments == 0) {
    segment = 0;
    t = 0;
    return;
  }
  // First cumulative length above the distance; its predecessor starts the segment.
  auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), distance);
  int i = static_cast<int>(it - cumulative_.begin()) - 1;
  // With cumulative lengths 0, 10, 25, a distance of 16 falls in segment 1 at t = 6 / 15 = 0.4. A
  // distance of 25 is past the last entry, so the clamp returns segment 1 with t = 1.
  i = std::clamp(i, 0, segments - 1);
  const float a = cumulative_[static_cast<std::size_t>(i)];
  const float b = cumulative_[static_cast<std::size_t>(i) + 1];
  segment = i;
  // Coinciding vertices give a segment of no length; t = 0 avoids dividing by it.
  t = b > a ? std::clamp((distance - a) / (b - a), 0.0f, 1.0f) : 0.0f;
}

Vector3 VertexPath::GetPointAtDistance(float distance, EndOfPathInstruction mode) const {
  if (vertices_.empty()) return engine::kVectorZero;
  int s = 0;
  float t = 0;
  Locate(TimeAtDistance(distance, mode) * length(), s, t);
  // This must come before the reads below, because a lone vertex has no i + 1.
  if (segmentCount() == 0) return vertices_.front();
  const auto i = static_cast<std::size_t>(s);
  return vertices_[i] + (vertices_[i + 1] - vertices_[i]) * t;
}

Vector3 VertexPath::GetDirectionAtDistance(float distance, EndOfPathInstruction mode) const {
  if (tangents_.empty()) return engine::kVectorForward;
  int s = 0;
  float t = 0;
  Locate(TimeAtDistance(distance, mode) * length(), s, t);
  if (segmentCount() == 0) return tangents_.front();
  const auto i = static_cast<std::size_t>(s);
  // Blending the end tangents turns the direction gradually across a segment. Opposite tangents
  // cancel halfway, in which case the segment's own direction is used, and forward if that has no
  // length either.
  Vector3 d = engine::Normalized(tangents_[i] + (tangents_[i + 1] - tangents_[i]) * t);
  if (engine::SqrMagnitude(d) == 0) d = engine::Normalized(vertices_[i + 1] - vertices_[i]);
  return engine::SqrMagnitude(d) == 0 ? engine::kVectorForward : d;
}

void VertexPath::TestSegment(int segment, const Vector3& p, PathProjection& best) const {
  const auto i = static_cast<std::size_t>(segment);
  const Vector3& a = vertices_[i];
  const Vector3 ab = vertices_[i + 1] - a;
  const float len2 = engine::Dot(ab, ab);
  // The clamp keeps the foot point on the segment. For a segment from (0, 0, 0) to (10, 0, 0) and
  // p = (3, 4, 0), t is 0.3 and the squared distance 16.
  float t = len2 > 0 ? std::clamp(engine::Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  const Vector3 q = a + ab * t;
  const float d2 = engine::SqrMagnitude(p - q);
  // A negative segment means nothing has been tested yet. Neighbours often tie at their shared
  // vertex; preferring the lower index makes the result independent of the visiting order, so tree
  // and scan agree.
  if (best.segment < 0 || d2 < best.sqrDistance || (d2 == best.sqrDistance && segment < best.segment)) {
    best.point = q;
    best.sqrDistance = d2;
    best.segment = segment;
    best.segmentT = t;
  }
}

namespace {
void FinishProjection(const std::vector<float>& cumulative, bool closed, PathProjection& r) {
  if (r.segment < 0) return;
  const auto i = static_cast<std::size_t>(r.segment);
  r.distanceAlongPath = cumulative[i] + (cumulative[i + 1] - cumulative[i]) * r.segmentT;
  // The end of a loop is the same place as its start and is reported as 0, as in TimeAtDistance.
  if (closed && r.distanceAlongPath >= cumulative.back()) r.distanceAlongPath = 0;
}
}  // namespace

PathProjection VertexPath::ProjectBruteForce(const Vector3& position) const {
  PathProjection best;
  if (vertices_.empty()) return best;
  if (segmentCount() == 0) {
    best.point = vertices_.front();
    best.sqrDistance = engine::SqrMagnitude(position - best.point);
    return best;
  }
  for (int s = 0; s < static_cast<int>(segmentCount()); ++s) TestSegment(s, position, best);
  FinishProjection(cumulative_, closed_, best);
  return best;
}

PathProjection VertexPath::Project(const Vector3& position) const {
  PathProjection best;
  if (vertices_.empty()) return best;
  if (nodes_.empty()) return ProjectBruteForce(position);
  // Depth-first branch and bound, nearer child first. Each entry carries its box's distance so a box is
  // measured once. A box exactly as far as the best so far is still visited so that ties resolve like
  // the scan does.
  struct Entry {
    std::int32_t node;
    float d2;
  };
  // Each level replaces one entry with at most two, so the stack grows by at most one per level,
  // and BuildNode caps the depth below kMaxDepth.
  Entry stack[kMaxDepth * 2];
  int top = 0;
  stack[top++] = {0, SqrDistanceToBox(position, nodes_[0].min, nodes_[0].max)};
  float bestD2 = std::numeric_limits<float>::infinity();
  while (top > 0) {
    const Entry e = stack[--top];
    // The best may have improved since this entry was pushed, so its box is compared again.
    if (e.d2 > bestD2) continue;
    const Node& node = nodes_[static_cast<std::size_t>(e.node)];
    if (node.count > 0) {
      for (int k = 0; k < node.count; ++k)
        TestSegment(order_[static_cast<std::size_t>(node.firstOrRight + k)], position, best);
      bestD2 = best.sqrDistance;
      continue;
    }
    const std::int32_t leftIndex = e.node + 1;
    const std::int32_t rightIndex = node.firstOrRight;
    const Node& l = nodes_[static_cast<std::size_t>(leftIndex)];
    const Node& r = nodes_[static_cast<std::size_t>(rightIndex)];
    const float dl = SqrDistanceToBox(position, l.min, l.max);
    const float dr = SqrDistanceToBox(position, r.min, r.max);
    // The farther child is pushed first so that the nearer one is popped first. With dl = 4 and dr
    // = 9, a hit at 5 on the left lets the right be dropped without opening it.
    if (dl <= dr) {
      if (dr <= bestD2) stack[top++] = {rightIndex, dr};
      if (dl <= bestD2) stack[top++] = {leftIndex, dl};
    } else {
      if (dl <= bestD2) stack[top++] = {leftIndex, dl};
      if (dr <= bestD2) stack[top++] = {rightIndex, dr};
    }
  }
  FinishProjection(cumulative_, closed_, best);
  return best;
}

Vector3 VertexPath::GetClosestPointOnPath(const Vector3& position) const { return Project(position).point; }

// Runs a full search of its own; when the point is needed as well, one Project call gives both.
float VertexPath::GetClosestDistanceAlongPath(const Vector3& position) const {
  return Project(position).distanceAlongPath;
}

}  // namespace game
