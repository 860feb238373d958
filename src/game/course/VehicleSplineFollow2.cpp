/*
 * Steers a car by chasing a point on its path. Each FixedUpdate projects a probe ahead of the car
 * onto the path, picks an aim point further on, converts it to the car's frame and derives
 * steering and throttle from it. PlayerAimPoint moves that aim sideways for the player. The
 * results of a step stay in the fields and are read by later steps and by CheckIf_Stuck, so the
 * order of assignments in FixedUpdate matters. The path must be set before any of this has an
 * effect.
 */
#include "game/course/VehicleSplineFollow2.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/course/BezierPath.h"
#include "game/course/SpecialSegments.h"
#include "game/flow/LevelManager.h"
#include "game/vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>

namespace game {

using engine::Vector3;
using REDudazuzOridare::Vehicle;

void VehicleSplineFollow2::Reflect(engine::TypeBuilder<VehicleSplineFollow2>& t) {
  t.Base<engine::Component>();
  t.Field("vehicle", &VehicleSplineFollow2::vehicle);
  t.Field("path", &VehicleSplineFollow2::path);
  t.Field("segments", &VehicleSplineFollow2::segments);
  t.Field("showDebugGizmo", &VehicleSplineFollow2::showDebugGizmo);
  t.Field("maxSplineOffset", &VehicleSplineFollow2::maxSplineOffset);
  t.Field("distToCompletePoint", &VehicleSplineFollow2::distToCompletePoint);
  t.Field("distFwdToFindNewPoint", &VehicleSplineFollow2::distFwdToFindNewPoint);
  t.Field("savedDistToPath", &VehicleSplineFollow2::savedDistToPath);
}

// Replaces any assigned vehicle with the one on this object. Cars other than the player's leave
// early, so their path and segments have to be supplied through the fields or the setters.
void VehicleSplineFollow2::Start() {
  vehicle = gameObject().GetComponent<Vehicle>();
  Vehicle* car = vehicle.Get();
  if (!car || !car->IsPlayer) return;
  // The path comes first because the segments are looked up on the path's object.
  if (!path)
    if (LevelManager* level = LevelManager::Instance()) path = level->playerPath;
  if (!segments)
    if (BezierPath* p = path.Get()) segments = p->gameObject().GetComponent<SpecialSegments>();
}

// Segments that are already set are kept. Until this runs deltaTime is 0, which removes the
// velocity term in FixedUpdate.
void VehicleSplineFollow2::Init() {
  if (BezierPath* p = path.Get(); p && !segments) segments = p->gameObject().GetComponent<SpecialSegments>();
  deltaTime = engine::Time::fixedDeltaTime();
  nextPointOnPath = engine::kVectorZero;
  maxSplineOffset = 10;
  steer = throttle = heading = distToPoint = distToPath = 0;
}

// Only the reference changes: segments still points at the earlier ranges, and distOnPath keeps
// its old value until the next projection.
void VehicleSplineFollow2::SetPath(BezierPath* newPath) { path = newPath; }
void VehicleSplineFollow2::SetSegments(SpecialSegments* newSegments) { segments = newSegments; }

float VehicleSplineFollow2::DefaultOffset() const {
  const BezierPath* p = path.Get();
  return p ? p->defaultSplineOffset : 9.0f;
}

const CourseSpline::OffsetRange* VehicleSplineFollow2::ActiveSegment() const {
  const SpecialSegments* s = segments.Get();
  // The index is checked against the current list because rows may have been removed since
  // FindActiveSegment stored it.
  if (!s || activeSegment < 0 || activeSegment >= static_cast<int>(s->m_OffsetRange.size())) return nullptr;
  return &s->m_OffsetRange[static_cast<std::size_t>(activeSegment)];
}

float VehicleSplineFollow2::GetMaxPathOffset() const {
  const CourseSpline::OffsetRange* range = ActiveSegment();
  return range ? range->maxOffset : DefaultOffset();
}

void VehicleSplineFollow2::FindActiveSegment() {
  activeSegment = -1;
  const SpecialSegments* s = segments.Get();
  if (!s) return;
  for (std::size_t i = 0; i < s->m_OffsetRange.size(); ++i) {
    const auto& r = s->m_OffsetRange[i];
    // There is no break, so a later row overrides an earlier one. With rows 0..100 and 40..60, a
    // distance of 50 picks the second, while exactly 40 is still in the first only.
    if (r.start < distOnPath && distOnPath < r.end) activeSegment = static_cast<int>(i);
  }
}

float VehicleSplineFollow2::GetDistOnPath(bool forceRecalculate) {
  // Zero doubles as "not computed yet", so a car at exactly 0 is searched again. In FixedUpdate
  // the value has just been set, which spares a second tree search.
  if (!forceRecalculate && distOnPath != 0) return distOnPath;
  if (const BezierPath* p = path.Get()) distOnPath = p->GetClosestDistanceAlongPath(pos);
  return distOnPath;
}

// Measures from pos and nextPointOnPath as last stored, so the answer is only as fresh as the
// latest FixedUpdate or ForceUpdateNextPoint.
float VehicleSplineFollow2::GetAngleToNextPoint(bool /*forceUpdate*/) {
  const Vector3 forward = transform().forward();
  angle = engine::SignedAngle(forward, nextPointOnPath - pos, engine::kVectorUp);
  return angle;
}

// Differs from FixedUpdate in two ways: it measures from this object's own position without the
// probe offset, and looks ahead by distToCompletePoint. With the defaults, a distance of 100 gives
// the point at 120 rather than 110.
void VehicleSplineFollow2::ForceUpdateNextPoint() {
  const BezierPath* p = path.Get();
  if (!p) return;
  pos = transform().position();
  distOnPath = p->GetClosestDistanceAlongPath(pos);
  nextPointOnPath = p->GetPointAtDistance(distOnPath + distToCompletePoint);
}

// Expects FixedUpdate to have checked the path and stored the closest point, the next point and
// the corridor width for this step.
Vector3 VehicleSplineFollow2::PlayerAimPoint(const Vehicle& car) {
  const BezierPath& p = *path.Get();
  leftDir = engine::Normalized(engine::Cross(
      p.GetDirectionAtDistance(GetDistOnPath(false) + distFwdToFindNewPoint), engine::kVectorUp));
  const float side = car.transform().InverseTransformPoint(closestPoinOnPath).x;
  // A closest point at local x = 3 means the car is left of the course, giving -1; the return
  // below then aims left of the course by savedDistToPath, so the car holds its lane. Within 1
  // unit of the line the aim is the centre.
  sideOnRoad = side > 1 ? -1.0f : (side < -1 ? 1.0f : 0.0f);
  steerInput = car.steerInput;
  if (steerInput != 0) {
    // The shift is subtracted, so positive input aims right: input 0.5 in a corridor of 9 moves
    // the aim 4.5 units that way.
    shiftToLeft = leftDir * steerInput * maxSplineOffset;
    // distToPath still holds the previous step's value here: the offset the car had when input was held.
    savedDistToPath = std::min(distToPath, GetMaxPathOffset());
    return nextPointOnPath - shiftToLeft;
  }
  return nextPointOnPath - leftDir * savedDistToPath * sideOnRoad;
}

void VehicleSplineFollow2::FixedUpdate() {
  Vehicle* car = vehicle.Get();
  const BezierPath* p = path.Get();
  if (!car || !car->Drive || !p) return;
  engine::Transform& tr = car->transform();

  pos = tr.position() + tr.forward() * kProbeAhead;
  const PathProjection here = p->path().Project(pos);
  closestPoinOnPath = here.point;
  distOnPath = here.distanceAlongPath;
  // Uses the range found in an earlier step, since FindActiveSegment runs further down.
  maxSplineOffset = GetMaxPathOffset();
  nextPointOnPath = p->GetPointAtDistance(GetDistOnPath(false) + distFwdToFindNewPoint);
  dirPointPos = car->IsPlayer ? PlayerAimPoint(*car) : nextPointOnPath;

  Vector3 local = tr.InverseTransformPoint(dirPointPos);
  const Vector3 velocity = car->BodyVelocity();
  local.x += velocity.x * deltaTime;
  local.z += velocity.z * deltaTime;
  // Height is dropped so that a slope does not shrink the sideways share in heading.
  local.y = 0;
  dirToDirPoint = local;

  distToPoint = engine::Distance(nextPointOnPath, pos);
  distToPath = engine::Distance(closestPoinOnPath, pos);

  // When the probe is too far from the next point, steering, throttle and limits keep their last
  // values. On a straight with the defaults, 18 units to the side gives sqrt(18² + 10²), about
  // 20.6, which is over 20.
  if (distToPoint <= distToCompletePoint) {
    steerPower = 1;
    if (segments) {
      FindActiveSegment();
      if (const CourseSpline::OffsetRange* range = ActiveSegment()) {
        car->speedLimit = range->maxSpeed == 0 ? kNoSpeedLimit : range->maxSpeed;
        car->brakingPowerSegment = range->brakingPower;
      } else {
        // Leaving a range has to undo its limit and braking, otherwise they would stay on the car.
        car->speedLimit = kNoSpeedLimit;
        car->brakingPowerSegment = 1;
      }
    }
    if (car->IsPlayer) {
      steerInput = car->steerInput;
      car->inputBlocked = false;
    }
    throttle = dirToDirPoint.z >= 0 ? 1.0f : -1.0f;
    const float length = engine::Magnitude(dirToDirPoint);
    // This is the sine of the angle to the aim: local (3, 0, 4) has length 5 and gives 0.6. The
    // length test avoids 0 / 0 when the aim is at the car.
    heading = length > 0 ? std::clamp(dirToDirPoint.x / length, -1.0f, 1.0f) : 0.0f;
    steer = heading * steerPower;
  }
  car->steer = steer;
  car->throttle = throttle;
}

engine::Task<void> VehicleSplineFollow2::CheckIf_Stuck() {
  co_await engine::WaitForSeconds{2};
  for (;;) {
    Vehicle* car = vehicle.Get();
    if (!car) co_return;
    if (!car->Drive || car->isDestroyed) {
      co_await engine::NextFrame{};
      continue;
    }
    co_await engine::WaitForSeconds{1};
    // The car may be destroyed while the coroutine sleeps, so the reference is resolved again
    // after the wait.
    car = vehicle.Get();
    if (!car) co_return;
    const float d = GetDistOnPath(false);
    LevelManager* level = LevelManager::Instance();
    // Both tests must hold, so a slow car that still advances is left alone. Going from 100 to
    // 100.6 at 1 km/h counts as stuck; the jump in distance at the seam of a loop does not.
    if (std::fabs(distOnPath_last - d) < kStuckProgress && car->speed < kStuckSpeed && level)
      level->TeleportPlayerToPath(kStuckTeleport);
    if (GetAngleToNextPoint(false) > kWrongWayAngle && level) level->TeleportPlayerToPath(kWrongWayTeleport);
    distOnPath_last = d;
  }
}

}  // namespace game
