// The special stretches of one course path: offset ranges with their own corridor, speed limit and
// braking. Sits on the path's object; the followers read `m_OffsetRange` every update.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "game/course/CourseSpline.h"

#include <vector>

namespace game {

class BezierPath;

class SpecialSegments : public engine::Component {
 public:
  // Drawing helper: the two corridor edges at one sample.
  struct DataGizmo {
    engine::Vector3 centerR{0, 0, 0};
    engine::Vector3 centerL{0, 0, 0};
    static void Reflect(engine::TypeBuilder<DataGizmo>& t);
  };

  engine::WeakRef<BezierPath> path;  // the path these ranges belong to (empty: the one on this object)
  bool showDefaultOffset = false;
  bool showSegmentsOffsets = true;
  float density = 1;
  std::vector<CourseSpline::OffsetRange> m_OffsetRange;
  bool showRoadWith = false;

  static void Reflect(engine::TypeBuilder<SpecialSegments>& t);

  void Awake() override;
  // Appends a row with the record's defaults.
  void AddSegmentRow() { m_OffsetRange.emplace_back(); }
  BezierPath* GetPath() const;
};

}  // namespace game
