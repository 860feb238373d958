// A course curve sampled into a polyline: vertices, unit tangents and cumulative lengths, with a bounding
// volume tree over its segments so that nearest-point queries stay logarithmic on long courses.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>
#include <vector>

namespace game {

// What a distance beyond either end of the path means.
enum class EndOfPathInstruction {
  Loop,     // wraps around: past the end continues from the start, negative counts back from the end
  Reverse,  // ping-pongs between the two ends
  Stop,     // clamps to the ends
};

// The point of the path nearest to a query position.
struct PathProjection {
  engine::Vector3 point{0, 0, 0};
  float distanceAlongPath = 0;  // world units from the start, 0 <= d < length on a closed loop
  float sqrDistance = 0;        // squared distance from the query position to `point`
  int segment = -1;    // polyline segment index (vertex segment to segment + 1); -1 for an empty path
  float segmentT = 0;  // 0..1 within that segment
};

class VertexPath {
 public:
  // `vertices` and `tangents` in world space, one tangent per vertex. A closed loop joins the last vertex
  // back to the first (the first vertex must not be repeated at the end). Replaces the previous content.
  void Build(std::vector<engine::Vector3> vertices, std::vector<engine::Vector3> tangents, bool closedLoop);
  void Clear();

  bool empty() const { return vertices_.empty(); }
  bool isClosedLoop() const { return closed_; }
  float length() const { return cumulative_.empty() ? 0.0f : cumulative_.back(); }
  // Vertices in path order; on a closed loop the first vertex is repeated at the end.
  const std::vector<engine::Vector3>& vertices() const { return vertices_; }
  const std::vector<float>& cumulativeLengths() const { return cumulative_; }
  std::size_t segmentCount() const { return vertices_.size() < 2 ? 0 : vertices_.size() - 1; }

  // Fraction 0..1 of the path's length that a distance stands for.
  float TimeAtDistance(float distance, EndOfPathInstruction mode = EndOfPathInstruction::Loop) const;
  engine::Vector3 GetPointAtDistance(float distance,
                                     EndOfPathInstruction mode = EndOfPathInstruction::Loop) const;
  // Unit forward direction of the path there.
  engine::Vector3 GetDirectionAtDistance(float distance,
                                         EndOfPathInstruction mode = EndOfPathInstruction::Loop) const;
  engine::Vector3 GetClosestPointOnPath(const engine::Vector3& position) const;
  float GetClosestDistanceAlongPath(const engine::Vector3& position) const;

  // Nearest point through the tree. Equal distances resolve to the lowest segment index, exactly as the scan.
  PathProjection Project(const engine::Vector3& position) const;
  // The same answer by visiting every segment (reference for tests and benchmarks).
  PathProjection ProjectBruteForce(const engine::Vector3& position) const;

 private:
  struct Node {
    engine::Vector3 min;
    engine::Vector3 max;
    std::int32_t firstOrRight = 0;  // leaf: first entry in order_; inner: index of the right child
    std::int32_t count = 0;         // leaf: number of segments; inner: 0 (left child follows the node)
  };
  static constexpr int kLeafSize = 4;
  static constexpr int kMaxDepth = 64;

  int BuildNode(int begin, int end, int depth);
  void TestSegment(int segment, const engine::Vector3& p, PathProjection& best) const;
  void Locate(float distance, int& segment, float& t) const;

  std::vector<engine::Vector3> vertices_;
  std::vector<engine::Vector3> tangents_;
  std::vector<float> cumulative_;
  std::vector<Node> nodes_;
  std::vector<std::int32_t> order_;  // segment indices, grouped by leaf
  bool closed_ = false;
};

}  // namespace game
