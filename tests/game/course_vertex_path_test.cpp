// The sampled course: distance look-ups in the three end-of-path modes and nearest-point queries
// through the tree against the scan of every segment.
#include "game/course/VertexPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using engine::Vector3;
using game::EndOfPathInstruction;
using game::VertexPath;

// A square of side 10 in the xz plane, corners at (0,0,0), (10,0,0), (10,0,10), (0,0,10): length 40.
VertexPath Square(bool closed) {
  VertexPath p;
  std::vector<Vector3> v{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  std::vector<Vector3> t{{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
  p.Build(v, t, closed);
  return p;
}

void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(VertexPath, ClosedLoopLengthIncludesTheClosingSegment) {
  EXPECT_FLOAT_EQ(Square(true).length(), 40);
  EXPECT_FLOAT_EQ(Square(false).length(), 30);
}

TEST(VertexPath, DistancesInEachEndOfPathMode) {
  struct Case {
    EndOfPathInstruction mode;
    float distance;
    Vector3 expected;
  };
  const Case cases[] = {
      {EndOfPathInstruction::Loop, 5, {5, 0, 0}},
      {EndOfPathInstruction::Loop, 45, {5, 0, 0}},   // past the end continues from the start
      {EndOfPathInstruction::Loop, 40, {0, 0, 0}},   // exactly one length is the start
      {EndOfPathInstruction::Loop, -5, {0, 0, 5}},   // negative counts back from the end
      {EndOfPathInstruction::Loop, -85, {0, 0, 5}},  // more than one length back
      {EndOfPathInstruction::Loop, 125, {5, 0, 0}},
      {EndOfPathInstruction::Stop, 55, {0, 0, 0}},  // clamped to the end, which is the start again
      {EndOfPathInstruction::Stop, -3, {0, 0, 0}},
      {EndOfPathInstruction::Reverse, 45, {0, 0, 5}},  // bounces back from the end
  };
  const VertexPath p = Square(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " distance " << c.distance);
    ExpectNear(p.GetPointAtDistance(c.distance, c.mode), c.expected);
  }
}

TEST(VertexPath, OpenPathStopsAtItsEnds) {
  const VertexPath p = Square(false);
  ExpectNear(p.GetPointAtDistance(100, EndOfPathInstruction::Stop), {0, 0, 10});
  ExpectNear(p.GetPointAtDistance(35, EndOfPathInstruction::Loop), {5, 0, 0});
}

TEST(VertexPath, DirectionBlendsTheVertexTangents) {
  const VertexPath p = Square(true);
  ExpectNear(p.GetDirectionAtDistance(0), {1, 0, 0});
  ExpectNear(p.GetDirectionAtDistance(5), engine::Normalized(Vector3(1, 0, 1)));
  ExpectNear(p.GetDirectionAtDistance(-1), engine::Normalized(Vector3(0.9f, 0, -0.1f)));
}

TEST(VertexPath, ClosestPointAndDistanceAlongPath) {
  struct Case {
    Vector3 query;
    Vector3 point;
    float distance;
  };
  const Case cases[] = {
      {{5, 3, -2}, {5, 0, 0}, 5},  {{12, 0, 4}, {10, 0, 4}, 14}, {{-1, 0, 7}, {0, 0, 7}, 33},
      {{-1, 0, -1}, {0, 0, 0}, 0},  // the start corner: the closing segment's end maps back to 0
      {{5, 0, 5}, {5, 0, 0}, 5},    // equidistant from all four sides: the first segment wins
  };
  const VertexPath p = Square(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "query " << c.query.x << "," << c.query.y << "," << c.query.z);
    ExpectNear(p.GetClosestPointOnPath(c.query), c.point);
    EXPECT_NEAR(p.GetClosestDistanceAlongPath(c.query), c.distance, 1e-4f);
  }
}

TEST(VertexPath, TreeAgreesWithTheScanOnALongWindingPath) {
  // A 3 km course that winds back on itself (many near ties between distant stretches).
  std::vector<Vector3> v;
  std::vector<Vector3> t;
  for (int i = 0; i < 3000; ++i) {
    const float a = i * 0.01f;
    v.emplace_back(200 * std::cos(a) + 30 * std::cos(7 * a), 5 * std::sin(3 * a), 150 * std::sin(2 * a));
    t.emplace_back(1, 0, 0);
  }
  VertexPath p;
  p.Build(v, t, true);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-400, 400);
  for (int k = 0; k < 500; ++k) {
    const Vector3 q(coord(rng), coord(rng) * 0.1f, coord(rng));
    const auto fast = p.Project(q);
    const auto slow = p.ProjectBruteForce(q);
    ASSERT_EQ(fast.segment, slow.segment) << "query " << k;
    ASSERT_EQ(fast.sqrDistance, slow.sqrDistance);
    ASSERT_EQ(fast.distanceAlongPath, slow.distanceAlongPath);
  }
}

TEST(VertexPath, EmptyAndSinglePointPaths) {
  VertexPath empty;
  ExpectNear(empty.GetPointAtDistance(3), {0, 0, 0});
  EXPECT_EQ(empty.Project({1, 2, 3}).segment, -1);
  VertexPath single;
  single.Build({{1, 2, 3}}, {{0, 0, 1}}, true);
  EXPECT_FALSE(single.isClosedLoop());
  ExpectNear(single.GetPointAtDistance(7), {1, 2, 3});
  ExpectNear(single.GetClosestPointOnPath({9, 9, 9}), {1, 2, 3});
}

}  // namespace
