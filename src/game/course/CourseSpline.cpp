// Quadratic bezier evaluation of the authoring spline.
#include "game/course/CourseSpline.h"

#include "engine/core/Console.h"

#include <algorithm>
#include <cmath>

namespace game {

using engine::Vector3;

namespace {
constexpr const char* kTimeOutOfRange = "Time is out of range";
}

void CourseSpline::OffsetRange::Reflect(engine::TypeBuilder<OffsetRange>& t) {
  t.Field("maxOffset", &OffsetRange::maxOffset);
  t.Field("start", &OffsetRange::start);
  t.Field("end", &OffsetRange::end);
  t.Field("maxSpeed", &OffsetRange::maxSpeed);
  t.Field("brakingPower", &OffsetRange::brakingPower);
  t.Field("colorGizmo", &OffsetRange::colorGizmo);
  t.Field("listDataGizmo", &OffsetRange::listDataGizmo);
  t.Field("last_start", &OffsetRange::last_start);
  t.Field("last_end", &OffsetRange::last_end);
  t.Field("last_maxOffset", &OffsetRange::last_maxOffset);
  t.Field("rarity", &OffsetRange::rarity);
}

void CourseSpline::BlinkerRange::Reflect(engine::TypeBuilder<BlinkerRange>& t) {
  t.Field("side", &BlinkerRange::side);
  t.Field("start", &BlinkerRange::start);
  t.Field("end", &BlinkerRange::end);
}

void CourseSpline::Reflect(engine::TypeBuilder<CourseSpline>& t) {
  t.Base<engine::Component>();
  t.Field("points", &CourseSpline::points);
  t.Field("blinkers", &CourseSpline::blinkers);
  t.Field("m_OffsetRange", &CourseSpline::m_OffsetRange);
  t.Field("totalLength", &CourseSpline::totalLength);
  t.Field("showSpline", &CourseSpline::showSpline);
  t.Field("showBlinkers", &CourseSpline::showBlinkers);
  t.Field("showOffsetRanges", &CourseSpline::showOffsetRanges);
}

// The weights sum to 1, so the curve starts at start and finishes at end but is only pulled
// towards control: at t = 0.5 they are 0.25, 0.5 and 0.25. Note the argument order, with end
// before control.
Vector3 CourseSpline::GetBezierSpline(const Vector3& start, const Vector3& end, const Vector3& control,
                                      float t) {
  const float u = 1 - t;
  return start * (u * u) + control * (2 * u * t) + end * (t * t);
}

Vector3 CourseSpline::GetInterpolatedBezierSpline(const Vector3& start, const Vector3& end,
                                                  const Vector3& control, float t) {
  // The small tolerance keeps a t that already sits on the grid (0.3 is not exact in binary) where it is.
  const float snapped = std::min(1.0f, std::ceil(t * 100.0f - 1e-3f) / 100.0f);
  return GetBezierSpline(start, end, control, snapped);
}

// With no points SegmentCount is 0, so every index fails here before an accessor can read the
// list.
bool CourseSpline::ValidSegment(int i) const {
  if (i >= 0 && i < SegmentCount()) return true;
  engine::Console::Error(kTimeOutOfRange);
  return false;
}

Vector3 CourseSpline::GetPoint(int i, float t) const {
  if (!ValidSegment(i)) return engine::kVectorZero;
  // Neighbouring segments share an end point, so the stride is 2: segment 1 reads points 2, 3 and
  // 4.
  const auto k = static_cast<std::size_t>(2 * i);
  return GetBezierSpline(points[k], points[k + 2], points[k + 1], t);
}

Vector3 CourseSpline::GetVelocity(int i, float t) const {
  if (!ValidSegment(i)) return engine::kVectorZero;
  const auto k = static_cast<std::size_t>(2 * i);
  // At t = 0 this is twice the step from start to control, and at t = 1 twice the step from
  // control to end. Its length varies along the segment, so equal steps in t are not equal
  // distances.
  return (points[k + 1] - points[k]) * (2 * (1 - t)) + (points[k + 2] - points[k + 1]) * (2 * t);
}

Vector3 CourseSpline::GetDirection(int i, float t) const { return engine::Normalized(GetVelocity(i, t)); }

// Crossing with the negated up fixes the side: velocity along +z with up +y gives +x.
Vector3 CourseSpline::GetBinormal(int i, float t, const Vector3& up) const {
  return engine::Normalized(engine::Cross(GetVelocity(i, t), -up));
}

// Tilts up until it is perpendicular to the curve. With velocity +z and up +y the binormal is +x,
// and this product gives +y back.
Vector3 CourseSpline::GetNormal(int i, float t, const Vector3& up) const {
  return engine::Normalized(engine::Cross(GetVelocity(i, t), GetBinormal(i, t, up)));
}

// A quadratic has the same second derivative at every t, so none is taken. Points at 0, 5 and 10
// on a line give zero, since the control lies midway.
Vector3 CourseSpline::GetTangent(int i) const {
  if (!ValidSegment(i)) return engine::kVectorZero;
  const auto k = static_cast<std::size_t>(2 * i);
  return (points[k] - points[k + 1] * 2.0f + points[k + 2]) * 2.0f;
}

// A bad index leaves both the points and totalLength as they were. Writing to points directly
// skips the Refresh below, so the caller must then run it.
void CourseSpline::MovePoint(int index, const Vector3& position) {
  if (index < 0 || index >= static_cast<int>(points.size())) {
    engine::Console::Error("AR: CourseSpline.MovePoint: index " + std::to_string(index) + " is outside 0.." +
                           std::to_string(static_cast<int>(points.size()) - 1));
    return;
  }
  points[static_cast<std::size_t>(index)] = position;
  Refresh();
}

// A range from 8 to 5 collapses to an empty one at 8; start is the value that is kept.
void CourseSpline::Refresh() {
  for (auto& r : m_OffsetRange)
    if (r.start > r.end) r.end = r.start;
  // Chord length at the editor's 10 samples per segment: what the drawing shows.
  double sum = 0;
  for (int i = 0; i < SegmentCount(); ++i) {
    Vector3 prev = GetPoint(i, 0);
    // Sample 0 is taken before the loop and k = 10 gives t = 1 exactly, so neighbouring segments
    // meet without a gap. Chords cut corners, which makes the sum slightly short on curves.
    for (int k = 1; k <= 10; ++k) {
      Vector3 q = GetPoint(i, k / 10.0f);
      sum += engine::Distance(prev, q);
      prev = q;
    }
  }
  totalLength = static_cast<float>(sum);
}

}  // namespace game
