/*
 * Ties a list of offset ranges to the path they are measured along. Awake fills an empty path
 * reference from this object, and GetPath repeats that fallback on demand.
 */
#include "game/course/SpecialSegments.h"

#include "engine/core/GameObject.h"
#include "game/course/BezierPath.h"

namespace game {

void SpecialSegments::DataGizmo::Reflect(engine::TypeBuilder<DataGizmo>& t) {
  t.Field("centerR", &DataGizmo::centerR);
  t.Field("centerL", &DataGizmo::centerL);
}

void SpecialSegments::Reflect(engine::TypeBuilder<SpecialSegments>& t) {
  t.Base<engine::Component>();
  t.Field("path", &SpecialSegments::path);
  t.Field("showDefaultOffset", &SpecialSegments::showDefaultOffset);
  t.Field("showSegmentsOffsets", &SpecialSegments::showSegmentsOffsets);
  t.Field("density", &SpecialSegments::density);
  t.Field("m_OffsetRange", &SpecialSegments::m_OffsetRange);
  t.Field("showRoadWith", &SpecialSegments::showRoadWith);
}

void SpecialSegments::Awake() {
  if (!path) path = gameObject().GetComponent<BezierPath>();
}

// Works before Awake has run or once the stored reference no longer resolves. The result is null
// when this object has no BezierPath either.
BezierPath* SpecialSegments::GetPath() const {
  if (auto* p = path.Get()) return p;
  return gameObject().GetComponent<BezierPath>();
}

}  // namespace game
