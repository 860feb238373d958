// Authoring spline of a course (a chain of quadratic bezier segments with marked ranges), and the
// offset-range record that marks a stretch of course with its own speed limit, braking and corridor.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

#include <vector>

namespace game {

class CourseSpline : public engine::Component {
 public:
  // A stretch of path with its own corridor and speed limit. Distances are along the path (world units).
  struct OffsetRange {
    float maxOffset = 5;  // lateral corridor half-width inside the range
    float start = 0;      // the range is start < d < end (both strict)
    float end = 5;
    float maxSpeed = 50;     // km/h; 0 means no limit (1000 is applied)
    float brakingPower = 1;  // braking factor given to the car inside the range
    engine::Color colorGizmo{0, 1, 1, 1};
    // Editor drawing cache, rebuilt when start, end or maxOffset change.
    std::vector<engine::Vector3> listDataGizmo;
    float last_start = 0;
    float last_end = 0;
    float last_maxOffset = 0;
    float rarity = 0;

    static void Reflect(engine::TypeBuilder<OffsetRange>& t);
  };

  // Blinking marker between two spline positions, read as segment index plus fraction.
  struct BlinkerRange {
    int side = 1;
    float start = 0;
    float end = 0;
    static void Reflect(engine::TypeBuilder<BlinkerRange>& t);
  };

  // Segment i: start points[2i], control points[2i+1], end points[2i+2].
  std::vector<engine::Vector3> points;
  std::vector<BlinkerRange> blinkers;
  std::vector<OffsetRange> m_OffsetRange;
  float totalLength = 0;
  bool showSpline = true;
  bool showBlinkers = true;
  bool showOffsetRanges = true;

  static void Reflect(engine::TypeBuilder<CourseSpline>& t);

  int SegmentCount() const { return points.empty() ? 0 : static_cast<int>((points.size() - 1) / 2); }

  static engine::Vector3 GetBezierSpline(const engine::Vector3& start, const engine::Vector3& end,
                                         const engine::Vector3& control, float t);
  // t rounded up to the next multiple of 0.01 (at most 1) first: the editor's sample grid.
  static engine::Vector3 GetInterpolatedBezierSpline(const engine::Vector3& start, const engine::Vector3& end,
                                                     const engine::Vector3& control, float t);

  // Segment i at t in 0..1. A segment index out of range logs an error and gives the zero vector.
  engine::Vector3 GetPoint(int i, float t) const;
  engine::Vector3 GetVelocity(int i, float t) const;   // first derivative
  engine::Vector3 GetDirection(int i, float t) const;  // normalised derivative
  engine::Vector3 GetBinormal(int i, float t, const engine::Vector3& up) const;
  engine::Vector3 GetNormal(int i, float t, const engine::Vector3& up) const;
  engine::Vector3 GetTangent(int i) const;  // the constant second derivative 2(P0 - 2P1 + P2)

  void MovePoint(int index, const engine::Vector3& position);
  // Keeps every range drawable (end not before start) and refreshes totalLength.
  void Refresh();

 private:
  bool ValidSegment(int i) const;
};

}  // namespace game
