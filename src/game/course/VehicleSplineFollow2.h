// Drives a car along its course: every physics step it locates the car on the path, picks a point ahead,
// turns it into steering and throttle, and applies the speed limit and braking of the stretch the car is
// in. For the player the sideways input shifts the aim point within a corridor around the course, and a
// stuck watcher puts the car back on the course when it stops making progress or faces the wrong way.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "game/course/CourseSpline.h"

namespace REDudazuzOridare {
class Vehicle;
}

namespace game {

class BezierPath;
class SpecialSegments;

class VehicleSplineFollow2 : public engine::Component {
 public:
  static constexpr float kProbeAhead = 4;     // the probe point sits this far ahead of the car
  static constexpr float kStuckProgress = 1;  // less progress than this in a second ...
  static constexpr float kStuckSpeed = 2;     // ... below this speed (km/h) counts as stuck
  static constexpr float kStuckTeleport = 20;
  static constexpr float kWrongWayAngle = 90;  // degrees to the right of the heading
  static constexpr float kWrongWayTeleport = 10;
  static constexpr float kNoSpeedLimit = 1000;

  engine::WeakRef<REDudazuzOridare::Vehicle> vehicle;
  engine::WeakRef<BezierPath> path;
  engine::WeakRef<SpecialSegments> segments;
  bool showDebugGizmo = false;
  float maxSplineOffset = 10;
  float steer = 0;
  float throttle = 0;
  float heading = 0;
  float steerPower = 0;
  float steerInput = 0;
  float distToPoint = 0;
  float distToPath = 0;
  float distOnPath = 0;
  float distOnPath_last = 0;
  engine::Vector3 nextPointOnPath{0, 0, 0};
  engine::Vector3 dirPointPos{0, 0, 0};
  engine::Vector3 dirToDirPoint{0, 0, 0};
  engine::Vector3 closestPoinOnPath{0, 0, 0};
  engine::Vector3 pos{0, 0, 0};
  engine::Vector3 leftDir{0, 0, 0};
  engine::Vector3 shiftToLeft{0, 0, 0};
  float deltaTime = 0;
  float sideOnRoad = 0;
  float distToCompletePoint = 20;
  float distFwdToFindNewPoint = 10;
  float savedDistToPath = 0;
  int activeSegment = -1;  // index into the segments' m_OffsetRange; -1 when the car is in no range
  float angle = 0;

  static void Reflect(engine::TypeBuilder<VehicleSplineFollow2>& t);

  void Start() override;
  void FixedUpdate() override;

  void Init();
  void ForceUpdateNextPoint();
  float GetDistOnPath(bool forceRecalculate);
  float GetAngleToNextPoint(bool forceUpdate = false);
  float GetMaxPathOffset() const;
  void SetPath(BezierPath* newPath);
  void SetSegments(SpecialSegments* newSegments);
  // The stuck watcher; the vehicle runs it from engine start to engine stop.
  engine::Task<void> CheckIf_Stuck();
  void StopCor() { StopAllRoutines(); }

  // The offset range the car is in (null when none), valid until the range list changes.
  const CourseSpline::OffsetRange* ActiveSegment() const;
  // Recomputes activeSegment for distOnPath: the last row of the list with start < d < end.
  void FindActiveSegment();

 private:
  engine::Vector3 PlayerAimPoint(const REDudazuzOridare::Vehicle& car);
  float DefaultOffset() const;
};

}  // namespace game
