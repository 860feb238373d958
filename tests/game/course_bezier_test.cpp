// The course component's sampling of its bezier chain, and the authoring spline's evaluation.
#include "GameTestScene.h"

#include "game/course/CourseSpline.h"

#include <cmath>

namespace game_test {
namespace {

using game::BezierControlMode;
using game::BezierPath;
using game::CourseSpline;

// Adds nothing to GameTest but a suite name. Tests that need components on objects use it; the two
// evaluation tests below build a CourseSpline or call a static function directly and need no
// scene.
class Bezier : public GameTest {};

// With this value the curve strays from the true circle by less than 0.03 percent of the radius.
// At radius 10 that is under 0.003, well within the tolerance of 0.01 used below.
constexpr float kArc = 0.5523f;  // cubic control distance for a quarter circle of radius 1

// Twelve points give four cubic segments: every third point is an anchor, with two controls
// between anchors. The last two controls lead back to the first point, which is therefore not
// repeated. For r = 10 the controls stand 5.523 from their anchors.
BezierPath& Circle(float r, float spacing) {
  auto& p = engine::GameObject::Create("Circle").AddComponent<BezierPath>();
  const float k = r * kArc;
  p.points = {{r, 0, 0},  {r, 0, k},   {k, 0, r},   {0, 0, r},  {-k, 0, r}, {-r, 0, k},
              {-r, 0, 0}, {-r, 0, -k}, {-k, 0, -r}, {0, 0, -r}, {k, 0, -r}, {r, 0, -k}};
  p.vertexSpacing = spacing;
  // The points were written directly into the field, so the path has to be told that its samples
  // are out of date.
  p.MarkDirty();
  return p;
}

TEST_F(Bezier, AFreeClosedChainSamplesEvenlyIntoItsTrueLength) {
  BezierPath& p = Circle(10, 0.5f);
  // Straight steps of 0.5 on a circle of radius 10 lose only about 0.007 over the full round, so
  // the tolerance of 0.05 leaves room for the sampling.
  EXPECT_NEAR(p.length(), 2 * 3.14159265f * 10, 0.05f);
  const auto& v = p.path().vertices();
  for (std::size_t i = 1; i < v.size(); ++i) ASSERT_NEAR(engine::Distance(v[i - 1], v[i]), 0.5f, 0.03f) << i;
  for (float d : {0.0f, 7.0f, 40.0f}) EXPECT_NEAR(engine::Magnitude(p.GetPointAtDistance(d)), 10, 0.01f);
  // Direction at the start: along +z, where the first segment leaves (r, 0, 0).
  EXPECT_NEAR(engine::Dot(p.GetDirectionAtDistance(0), {0, 0, 1}), 1, 1e-3f);
}

// MakeCourse gets anchors alone, and the closed chain through four of them has four segments.
TEST_F(Bezier, AutomaticControlsPassThroughEveryAnchorSmoothly) {
  const std::vector<Vector3> anchors{{0, 0, 0}, {50, 0, 0}, {60, 0, 40}, {10, 0, 50}};
  BezierPath& p = MakeCourse(anchors);
  ASSERT_EQ(p.SegmentCount(), 4u);
  for (const Vector3& a : anchors) {
    EXPECT_NEAR(engine::Distance(p.GetClosestPointOnPath(a), a), 0, 0.02f);
    // The tangent at an anchor bisects the directions to its neighbours.
    const float d = p.GetClosestDistanceAlongPath(a);
    // A dot product of 0.98 allows a turn of about 11 degrees across 0.6 units. The first anchor
    // lies at the seam of the loop, so one of its two lookups falls outside the length and must
    // wrap.
    const Vector3 before = p.GetDirectionAtDistance(d - 0.3f), after = p.GetDirectionAtDistance(d + 0.3f);
    EXPECT_GT(engine::Dot(before, after), 0.98f) << "a kink at " << a.x << "," << a.z;
  }
}

// The point at distance 10 starts as (0, 0, 10). Moving the object by (5, 1, 0) gives (5, 1, 10),
// and a yaw of 90 degrees then turns +z into +x, giving (15, 1, 0). MarkDirty is not called after
// either change.
TEST_F(Bezier, OpenChainsEndAtTheirLastAnchorAndMovingTheObjectMovesThePath) {
  auto& p = engine::GameObject::Create("Line").AddComponent<BezierPath>();
  p.isClosed = false;
  p.points = {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 0, 30}};
  p.MarkDirty();
  EXPECT_NEAR(p.length(), 30, 1e-3f);
  EXPECT_FALSE(p.path().isClosedLoop());
  p.transform().SetPosition({5, 1, 0});
  EXPECT_NEAR(engine::Distance(p.GetPointAtDistance(10), {5, 1, 10}), 0, 1e-3f);
  p.transform().SetRotation(engine::Euler(0, 90, 0));
  EXPECT_NEAR(engine::Distance(p.GetPointAtDistance(10), {15, 1, 0}), 0, 1e-3f);
}

// An open chain needs 3n + 1 points. Of five points the first four make one segment, so the length
// is 30 and not 40.
TEST_F(Bezier, APointCountThatIsNoChainIsReportedAndTheRestUsed) {
  auto& p = engine::GameObject::Create("Odd").AddComponent<BezierPath>();
  p.isClosed = false;
  p.points = {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 0, 30}, {0, 0, 40}};  // one point too many
  p.MarkDirty();
  EXPECT_NEAR(p.length(), 30, 1e-3f);
  EXPECT_TRUE(rt().console.Contains("path 'Odd' has 5 points"));
}

// Segments share their end points: five points make two segments with controls at indices 1 and 3.
// The middle of the first is a quarter of each end plus half the control, (10, 0, 5).
TEST(CourseSplineEvaluation, QuadraticSegmentsAndTheirFrames) {
  CourseSpline s;
  s.points = {{0, 0, 0}, {10, 0, 10}, {20, 0, 0}, {30, 0, -10}, {40, 0, 0}};
  ASSERT_EQ(s.SegmentCount(), 2);
  struct Case {
    int segment;
    float t;
    Vector3 point;
  };
  for (const Case c : {Case{0, 0, {0, 0, 0}}, Case{0, 0.5f, {10, 0, 5}}, Case{0, 1, {20, 0, 0}},
                       Case{1, 0.5f, {30, 0, -5}}}) {
    SCOPED_TRACE(testing::Message() << c.segment << " " << c.t);
    EXPECT_NEAR(engine::Distance(s.GetPoint(c.segment, c.t), c.point), 0, 1e-4f);
  }
  EXPECT_NEAR(engine::Distance(s.GetVelocity(0, 0), {20, 0, 20}), 0, 1e-4f);
  // GetTangent yields the constant second derivative, not a direction: 2 * (P0 - 2 * P1 + P2) =
  // (0, 0, -40).
  EXPECT_NEAR(engine::Distance(s.GetTangent(0), {0, 0, -40}), 0, 1e-4f);
  const Vector3 dir = s.GetDirection(0, 0.25f);
  const Vector3 binormal = s.GetBinormal(0, 0.25f, engine::kVectorUp);
  const Vector3 normal = s.GetNormal(0, 0.25f, engine::kVectorUp);
  EXPECT_NEAR(engine::Dot(dir, binormal), 0, 1e-5f);
  EXPECT_NEAR(engine::Dot(dir, normal), 0, 1e-5f);
  EXPECT_NEAR(engine::Dot(binormal, normal), 0, 1e-5f);
  EXPECT_NEAR(engine::Magnitude(binormal), 1, 1e-5f);
}

// The parameter is rounded up to the next hundredth: 0.301 becomes 0.31 and gives 31. The float
// nearest to 0.3 is not exact, yet it must stay at 30 and not slip to the next step. Note the
// argument order: start, end, then control.
TEST(CourseSplineEvaluation, InterpolatedEvaluationSnapsUpToTheHundredthsGrid) {
  const Vector3 a{0, 0, 0}, c{50, 0, 0}, b{100, 0, 0};  // linear: x = 100 t
  struct Case {
    float t, x;
  };
  for (const Case k : {Case{0.3f, 30}, Case{0.301f, 31}, Case{0.999f, 100}, Case{1, 100}, Case{0, 0}}) {
    SCOPED_TRACE(k.t);
    EXPECT_NEAR(CourseSpline::GetInterpolatedBezierSpline(a, b, c, k.t).x, k.x, 1e-3f);
  }
}

// Three points make one segment, so 1 and -1 are both invalid; each returns zero and logs an error
// that speaks of time, although the index is at fault.
TEST_F(Bezier, SplineIndexOutOfRangeIsAnErrorAndEditsRefreshTheLength) {
  auto& s = engine::GameObject::Create("Spline").AddComponent<CourseSpline>();
  s.points = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}};
  EXPECT_EQ(s.GetPoint(1, 0.5f), engine::kVectorZero);
  EXPECT_EQ(s.GetPoint(-1, 0.5f), engine::kVectorZero);
  EXPECT_EQ(rt().console.Errors(),
            (std::vector<std::string>{"Time is out of range", "Time is out of range"}));
  s.m_OffsetRange.push_back({});
  s.m_OffsetRange.back().start = 8;
  s.m_OffsetRange.back().end = 2;
  // This one call must both refresh the total length to 20 and correct the range, whose end of 2
  // is raised to its start of 8.
  s.MovePoint(2, {20, 0, 0});
  EXPECT_NEAR(s.totalLength, 20, 1e-3f);
  EXPECT_EQ(s.m_OffsetRange.back().end, 8) << "a range that ends before it starts is closed up";
}

// The component finds the path on its own object. A new row covers distances 0 to 5 until it is
// edited.
TEST_F(Bezier, SpecialSegmentsRowsStartWithTheRecordDefaults) {
  auto& path = MakeCourse({{0, 0, 0}, {50, 0, 0}, {50, 0, 50}});
  auto& segments = path.gameObject().AddComponent<game::SpecialSegments>();
  EXPECT_EQ(segments.GetPath(), &path);
  segments.AddSegmentRow();
  ASSERT_EQ(segments.m_OffsetRange.size(), 1u);
  const CourseSpline::OffsetRange& r = segments.m_OffsetRange[0];
  EXPECT_EQ(r.maxOffset, 5);
  EXPECT_EQ(r.start, 0);
  EXPECT_EQ(r.end, 5);
  EXPECT_EQ(r.maxSpeed, 50);
  EXPECT_EQ(r.brakingPower, 1);
}

}  // namespace
}  // namespace game_test
