/*
 * Samples the course path at even steps, turns each sample into a row of four vertices across the
 * road, and joins neighbouring rows with triangles. Awake runs Build once, so the path must
 * already hold its points by then; a later call to Build replaces the mesh. Sampling happens in
 * world space and the vertices are then moved into this object's local space. The finished mesh is
 * handed to both the filter and the collider, so what is drawn and what is driven on are
 * identical.
 */
#include "game/course/CourseRoad.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mesh.h"
#include "engine/physics/MeshCollider.h"
#include "game/course/BezierPath.h"

#include <algorithm>
#include <cmath>

namespace game {

using engine::Vector3;

void CourseRoad::Reflect(engine::TypeBuilder<CourseRoad>& t) {
  t.Base<engine::Component>();
  t.Field("path", &CourseRoad::path);
  t.Field("halfWidth", &CourseRoad::halfWidth);
  t.Field("shoulderWidth", &CourseRoad::shoulderWidth);
  t.Field("shoulderDrop", &CourseRoad::shoulderDrop);
  t.Field("heightBelowPath", &CourseRoad::heightBelowPath);
  t.Field("sampleSpacing", &CourseRoad::sampleSpacing);
}

void CourseRoad::Awake() { Build(); }

void CourseRoad::Build() {
  // An assigned path wins over one on this object. Without a usable path the function returns
  // before touching mesh_, so an earlier surface stays in place.
  const BezierPath* course = path.Get();
  if (!course) course = gameObject().GetComponent<BezierPath>();
  if (!course || course->path().segmentCount() == 0) {
    engine::Console::Error("AR: CourseRoad '" + gameObject().name() +
                           "' has no course path with points; set 'path' or put a BezierPath on the object");
    return;
  }
  const VertexPath& vp = course->path();
  const bool closed = vp.isClosedLoop();
  const float length = vp.length();
  // Rounding up keeps rows no further apart than the spacing, unless the spacing is under the 0.1
  // floor, which prevents a division by zero. A length of 101 with spacing 2 gives 51 sections.
  const int sections = std::max(2, static_cast<int>(std::ceil(length / std::max(0.1f, sampleSpacing))));
  // A closed course reuses row 0 as its end, so 51 sections need 51 rows; an open one needs a 52nd
  // row to finish the last section.
  const int rows = closed ? sections : sections + 1;
  const engine::Transform& tr = transform();

  // Four edges per cross section, left to right: outer shoulder, road edge, road edge, outer shoulder.
  std::vector<Vector3> vertices;
  vertices.reserve(static_cast<std::size_t>(rows) * 4);
  for (int r = 0; r < rows; ++r) {
    const float d = length * static_cast<float>(r) / static_cast<float>(sections);
    const Vector3 p =
        vp.GetPointAtDistance(d, closed ? EndOfPathInstruction::Loop : EndOfPathInstruction::Stop);
    Vector3 dir =
        vp.GetDirectionAtDistance(d, closed ? EndOfPathInstruction::Loop : EndOfPathInstruction::Stop);
    // Dropping the vertical part keeps each cross section level on slopes. A purely vertical
    // direction leaves nothing to cross with up, hence the fixed left below.
    dir.y = 0;
    Vector3 left = engine::Normalized(engine::Cross(engine::Normalized(dir), engine::kVectorUp));
    if (engine::SqrMagnitude(left) == 0) left = engine::kVectorLeft;
    const Vector3 centre = p - engine::kVectorUp * heightBelowPath;
    const Vector3 drop = engine::kVectorUp * shoulderDrop;
    const float outer = halfWidth + shoulderWidth;
    for (const Vector3& v : {centre + left * outer - drop, centre + left * halfWidth,
                             centre - left * halfWidth, centre - left * outer - drop})
      vertices.push_back(tr.InverseTransformPoint(v));
  }
  std::vector<std::int32_t> triangles;
  triangles.reserve(static_cast<std::size_t>(sections) * 18);
  for (int s = 0; s < sections; ++s) {
    const int a = s * 4;
    // The modulo joins the last row of a closed course to row 0. On an open course s + 1 stays
    // below rows, so it changes nothing.
    const int b = ((s + 1) % rows) * 4;
    for (int k = 0; k < 3; ++k) {
      // Clockwise seen from above (the front side is up): left edge, next row's left, right edge.
      triangles.insert(triangles.end(), {a + k, b + k, a + k + 1, a + k + 1, b + k, b + k + 1});
    }
  }
  mesh_ = std::make_shared<engine::Mesh>(gameObject().name() + " surface");
  mesh_->SetVertices(std::move(vertices));
  mesh_->SetTriangles(triangles);
  mesh_->RecalculateNormals();
  mesh_->RecalculateBounds();

  // Existing components are reused, so a rebuild swaps their mesh instead of adding a second
  // filter or collider.
  engine::MeshFilter* filter = gameObject().GetComponent<engine::MeshFilter>();
  if (!filter) filter = &gameObject().AddComponent<engine::MeshFilter>();
  filter->SetSharedMesh(mesh_);
  engine::MeshCollider* collider = gameObject().GetComponent<engine::MeshCollider>();
  if (!collider) collider = &gameObject().AddComponent<engine::MeshCollider>();
  collider->SetSharedMesh(mesh_);
}

}  // namespace game
