/*
 * Drives a car with one force on its body plus spring and grip forces at the wheels. Update reads
 * the player's input and advances timers; FixedUpdate applies drive, braking and drag, then runs
 * the suspension pass, then the tyre pass. That order matters: the suspension finds the ground
 * contact and resolves the wheel objects that the tyre pass uses, while the drive force relies on
 * the contacts of the step before. Throttle, brake and steer are the shared controls, set through
 * SetInputs and partly by the input reader.
 */
#include "game/vehicle/Vehicle.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/course/VehicleSplineFollow2.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelManager.h"
#include "game/flow/LevelSeams.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace REDudazuzOridare {

using engine::Vector3;

namespace {
constexpr float kRadToDeg = 57.29578f;
constexpr float kSlipSaturation = 0.1f;  // m/s of slip at which the slip factors reach 1
constexpr float kDragSpeedFloor = 5;     // km/h below which no drag is applied
constexpr float kBrakeSpeedFloor = 20;   // km/h below which braking cancels the drive instead
constexpr float kCoastMargin = 2;        // km/h over the limit before the stretch's braking applies
constexpr float kBoostSpeed = 20;        // km/h added to the top speed while the player pushes throttle
}  // namespace

// ---- Wheel ----

void Vehicle::Wheel::Reflect(engine::TypeBuilder<Wheel>& t) {
  t.Field("enabled", &Wheel::enabled);
  t.Field("dummy", &Wheel::dummy);
  t.Field("rotation", &Wheel::rotation);
  t.Field("visual", &Wheel::visual);
  t.Field("longitudinalGrip", &Wheel::longitudinalGrip);
  t.Field("lateralGrip", &Wheel::lateralGrip);
  t.Field("steer", &Wheel::steer);
  t.Field("torqueShare", &Wheel::torqueShare);
  t.Field("radius", &Wheel::radius);
  t.Field("springLength", &Wheel::springLength);
  t.Field("springStiffness", &Wheel::springStiffness);
  t.Field("springDamping", &Wheel::springDamping);
  t.Field("smoothStep", &Wheel::smoothStep);
}

template <class T>
T* Vehicle::Wheel::Cached(const engine::WeakRef<T>& ref, Resolved& cache) {
  // The handle is resolved on each call, so a destroyed object gives null even when cached. The
  // dynamic_cast runs only when the handle or its target has changed, and a failed cast is
  // remembered as null too.
  const engine::Handle h = ref.GetHandle();
  if (h.IsNull()) return nullptr;
  engine::HandleTarget* target = engine::HandleTable::Resolve(h);
  if (!target) return nullptr;
  if (cache.handle != h.Pack() || cache.target != target) {
    cache.handle = h.Pack();
    cache.target = target;
    cache.typed = dynamic_cast<T*>(target);
  }
  return static_cast<T*>(cache.typed);
}

// The result holds raw pointers, so it is meant for use within one physics step and not for
// keeping.
Vehicle::Wheel::Parts Vehicle::Wheel::Resolve() {
  Parts p;
  p.body = Cached(rBody, bodyRef_);
  p.pivot = Cached(dummy, pivotRef_);
  p.visual = Cached(visual, visualRef_);
  p.spin = Cached(rotation, spinRef_);
  return p;
}

void Vehicle::Wheel::ApplySteering(engine::Transform& pivot) {
  // The pivot turns about its local up axis only: its rotation is the yaw itself, set when it changes
  // (or when something else turned the pivot meanwhile).
  const float yaw = steer * steering;
  if (yaw == appliedSteerYaw && pivot.localRotation() == appliedPivotRotation) return;
  pivot.SetLocalRotation(engine::AngleAxis(yaw, engine::kVectorUp));
  appliedSteerYaw = yaw;
  // The rotation is read back from the transform, so the exact comparison above still holds if the
  // setter alters the quaternion slightly.
  appliedPivotRotation = pivot.localRotation();
}

Vector3 Vehicle::Wheel::UpdateMe(float stepLength) {
  Parts parts = Resolve();
  return UpdateMe(stepLength, parts);
}

Vector3 Vehicle::Wheel::UpdateMe(float stepLength, Parts& parts) {
  engine::Transform* pivot = parts.pivot;
  if (!enabled || !pivot) {
    // Clearing the flag makes UpdateForces return zero for this wheel and stops the car from
    // adding forces at an old contact point.
    isOnGround = false;
    return engine::kVectorZero;
  }
  ApplySteering(*pivot);
  // Read after steering, because UpdateForces takes its forward and right axes from this rotation.
  parts.pivotRotation = pivot->rotation();
  const Vector3 up = parts.pivotRotation * engine::kVectorUp;
  engine::RaycastHit h;
  isOnGround =
      engine::Physics::SphereCast(pivot->position(), radius, -up, h, springLength, layerMask, nearbyGround);
  if (!isOnGround) {
    springCompression = 0;
    // Forgetting the last compression means a landing counts its whole compression as gained in
    // one step: 0.1 over 0.02 s gives a damping speed of 5.
    springCompressionLast = 0;
    normalGrip = 0;
    return engine::kVectorZero;
  }
  hit = {h.point, h.normal, h.distance};
  // With a spring length of 0.5 and a hit at 0.3 the compression is 0.2. If it was 0.19 a step of
  // 0.02 s earlier, the damping speed is 0.5; when the spring extends, that speed is negative and
  // weakens the push.
  springCompression = springLength - h.distance;
  springForce = springCompression * springStiffness;
  dampingVelo = (springCompression - springCompressionLast) / stepLength;
  springCompressionLast = springCompression;
  // Flat ground gives 1, a 60 degree slope 0.5 and a wall or overhang 0, so the tyres lose their
  // hold as the ground steepens.
  normalGrip = engine::Clamp01(engine::Dot(engine::kVectorUp, h.normal));
  TireContactPoint = h.point;
  return up * (springForce + dampingVelo * springDamping);
}

Vector3 Vehicle::Wheel::UpdateForces(float stepLength) {
  Parts parts = Resolve();
  if (parts.pivot) parts.pivotRotation = parts.pivot->rotation();
  return UpdateForces(stepLength, parts);
}

Vector3 Vehicle::Wheel::UpdateForces(float stepLength, const Parts& parts) {
  engine::Rigidbody* body = parts.body;
  if (!isOnGround || !body || !parts.pivot || !setup) return engine::kVectorZero;
  const Vector3 forward = parts.pivotRotation * engine::kVectorForward;
  const Vector3 right = parts.pivotRotation * engine::kVectorRight;
  groundVelocity = body->GetPointVelocity(hit.point);
  longitudinalSlip = engine::Dot(groundVelocity, forward);
  lateralSlip = engine::Dot(groundVelocity, right);
  // A sideways slip of 0.05 m/s gives 0.5, and anything from 0.1 m/s up gives 1. The factors let
  // the tyre forces fade in from standstill instead of jumping.
  smAngle = engine::Clamp01(std::fabs(lateralSlip) / kSlipSaturation);
  smRatio = engine::Clamp01(std::fabs(longitudinalSlip) / kSlipSaturation);
  // The tiny floor avoids dividing by zero. Equal sideways and forward speeds give 45 degrees, a
  // purely sideways slide gives about 90, and no motion gives 0.
  slipAngle =
      std::atan(lateralSlip / std::max(std::fabs(longitudinalSlip), std::numeric_limits<float>::min())) *
      kRadToDeg;
  // This still uses the angular velocity left by the previous step; the new value is worked out
  // further down.
  const float v = angularVelocity * radius;
  // 0 / 0 when the wheel and the ground both stand still: the curve lookup treats NaN as no force.
  slipRatio = (v - longitudinalSlip) / std::max(std::fabs(v), std::fabs(longitudinalSlip));
  // The curve takes the ratio in percent: a rim speed of 12 over ground moving at 10 gives 2 / 12,
  // passed as about 16.7.
  longitudinalForce = longitudinalGrip * setup->GetLongitudinalForce(slipRatio * 100);
  lateralForce = lateralGrip * setup->GetLateralForce(slipAngle, engine::Magnitude(groundVelocity));
  torque = throttle * motorTorque;
  const float w = longitudinalSlip / radius + torque * stepLength;
  angularVelocity = w + std::min(w * radius, longitudinalSlip) * braking * -5000.0f;
  // Each factor scales the force of the other axis: cornering force needs forward motion, and the
  // lengthwise grip force needs sideways slip. The minus sign makes a positive lateral force
  // oppose a slide to the right.
  totalForce = -right * (smRatio * lateralForce) + forward * (torque + smAngle * longitudinalForce * radius);
  return totalForce * normalGrip;
}

void Vehicle::Wheel::UpdateVisuals(float stepLength) { UpdateVisuals(stepLength, Resolve()); }

void Vehicle::Wheel::UpdateVisuals(float stepLength, const Parts& parts) {
  if (!enabled) return;
  engine::Transform* pivot = parts.pivot;
  if (engine::Transform* model = parts.visual; model && pivot) {
    // The model copies the pivot's turn (through its Euler angles); worked out again only when the
    // pivot turned or something else turned the model.
    const engine::Quaternion source = pivot->localRotation();
    if (source != visualSourceRotation || model->localRotation() != appliedVisualRotation) {
      model->SetLocalEulerAngles(pivot->localEulerAngles());
      visualSourceRotation = source;
      appliedVisualRotation = model->localRotation();
    }
    // On the ground the drop below the pivot equals the hit distance, for example 0.5 - 0.2 = 0.3.
    // In the air the compression is 0 and the wheel hangs at full spring length.
    model->SetLocalPosition(pivot->localPosition() - Vector3(0, 1, 0) * (springLength - springCompression));
  }
  if (engine::Transform* spin = parts.spin)
    spin->SetLocalRotation(
        spin->localRotation() *
        engine::AngleAxis(stepLength * angularVelocity * radius * 360.0f, engine::kVectorRight));
}

// ---- Vehicle ----

void Vehicle::Reflect(engine::TypeBuilder<Vehicle>& t) {
  t.Base<engine::Component>();
  t.Field("hp", &Vehicle::hp);
  t.Field("vehicleID", &Vehicle::vehicleID);
  t.Field("botType", &Vehicle::botType);
  t.Field("IsPlayer", &Vehicle::IsPlayer);
  t.Field("Drive", &Vehicle::Drive);
  t.Field("inputBlocked", &Vehicle::inputBlocked);
  t.Field("spline", &Vehicle::spline);
  t.Field("setup", &Vehicle::setup);
  t.Field("centerOfMass", &Vehicle::centerOfMass);
  t.Field("attacker", &Vehicle::attacker);
  t.Field("wheels", &Vehicle::wheels);
  t.Field("maxTorque", &Vehicle::maxTorque);
  t.Field("brakingPower", &Vehicle::brakingPower);
  t.Field("acceleration", &Vehicle::acceleration);
  t.Field("maxForwardSpeed", &Vehicle::maxForwardSpeed);
  t.Field("currMaxForwardSpeed", &Vehicle::currMaxForwardSpeed);
  t.Field("maxReverseSpeed", &Vehicle::maxReverseSpeed);
  t.Field("steerPower", &Vehicle::steerPower);
  t.Field("frontGrip", &Vehicle::frontGrip);
  t.Field("rearGrip", &Vehicle::rearGrip);
  t.Field("layerMask", &Vehicle::layerMask);
  t.Field("suspensionLength", &Vehicle::suspensionLength);
  t.Field("suspensionSpring", &Vehicle::suspensionSpring);
  t.Field("suspensionDamping", &Vehicle::suspensionDamping);
  t.Field("nextCollisionFrame", &Vehicle::nextCollisionFrame);
  t.Field("brakingPowerSegment", &Vehicle::brakingPowerSegment);
  ReflectDamage(t);
}

engine::Rigidbody* Vehicle::GetBody() {
  // A live reference is returned at once; the component lookup is repeated only when the reference
  // is empty or has expired.
  if (engine::Rigidbody* body = rBody.Get()) return body;
  rBody = gameObject().GetComponent<engine::Rigidbody>();
  return rBody.Get();
}

void Vehicle::SetRef() { rBody = gameObject().GetComponent<engine::Rigidbody>(); }

void Vehicle::Start() {
  SetRef();
  speedLimit = maxForwardSpeed;
  destSpeed = 100;
  engine::Rigidbody* body = rBody.Get();
  if (!body)
    engine::Console::Error("AR: Vehicle '" + gameObject().name() +
                           "' has no Rigidbody on its object; add one so the force model has a body to push");
  // The marker's position is relative to its parent, so it should sit directly under the body's
  // object for the point to be in the body's space.
  if (engine::Transform* com = centerOfMass.Get(); com && body) body->SetCenterOfMass(com->localPosition());
  // The car's shared settings replace the authored ones on its wheels. They are copied, so a later
  // change to suspensionLength, for example, does not reach the wheels by itself.
  for (Wheel& w : wheels) {
    w.rBody = rBody;
    w.setup = setup;
    w.layerMask = layerMask;
    w.springLength = suspensionLength;
    w.springStiffness = suspensionSpring;
    w.springDamping = suspensionDamping;
  }
}

bool Vehicle::IsOnGround() const {
  // One airborne or disabled wheel makes the whole car count as off the ground, while an empty
  // wheel list counts as grounded.
  return std::all_of(wheels.begin(), wheels.end(), [](const Wheel& w) { return w.isOnGround; });
}

Vector3 Vehicle::BodyVelocity() {
  engine::Rigidbody* body = GetBody();
  return body ? body->velocity() : engine::kVectorZero;
}

void Vehicle::Update() {
  if (IsPlayer && !inputBlocked && !isDestroyed) ReadPlayerInput();
  AdvanceCollisionPause();
  AdvanceSoundLock();
}

void Vehicle::ReadPlayerInput() {
  game::GameManager* gm = game::GameManager::Instance();
  if (engine::Input::GetKeyDown(engine::KeyCode::Q) && gm) gm->useGUIInput = !gm->useGUIInput;
  if (gm && gm->useGUIInput) {
    const engine::Vector2 stick = engine::Input::virtualJoystick();
    steerInput = stick.x;
    throttleInput = stick.y;
    brakeInput = -stick.y;
    if (stick.y > 0.5f) throttle = stick.y;
    // The brake ignores the first half of the stick's travel: -0.4 gives 0, while -0.7 gives 0.7.
    brake = stick.y < -0.5f ? -stick.y : 0.0f;
  } else {
    steerInput = engine::Input::GetAxisRaw(horizontal);
    const float forward = engine::Input::GetAxis(vertical);
    throttleInput = engine::Clamp01(forward);
    brakeInput = brake = engine::Clamp01(-forward);
  }
  // This raises the speed used for drag, not speedLimit. With a maximum of 80, drag at 80 km/h
  // falls from 0.5 to about 0.014, because the cap becomes 100.
  currMaxForwardSpeed = throttleInput > 0.5f ? maxForwardSpeed + kBoostSpeed : maxForwardSpeed;
}

void Vehicle::AdvanceCollisionPause() {
  if (enableCollision) return;
  // The pause is counted in Update calls, so its length in seconds depends on the frame rate.
  // Starting from 0 with a target of 3, the third call turns collisions back on.
  collisionFrame += 1;
  if (collisionFrame >= nextCollisionFrame) enableCollision = true;
}

void Vehicle::FixedUpdate() {
  // A stopped or destroyed car skips the wheel passes as well, so its wheels keep their last pose.
  if (isDestroyed || !Drive) return;
  ApplyBodyForce();
  UpdateSuspensions();
  UpdateTyres();
}

void Vehicle::ApplyBodyForce() {
  engine::Rigidbody* body = GetBody();
  if (!body) return;
  const engine::Transform& tr = transform();
  const Vector3 forward = tr.forward();
  const float mass = body->mass();
  worldVelocity = body->velocity();
  localVelocity = tr.InverseTransformDirection(worldVelocity);
  SetSoundVelocity(std::fabs(localVelocity.z));
  speed = engine::Magnitude(localVelocity) * kKmhPerUnit;
  // The wheels have not been updated yet in this step, so this is the contact state left by the
  // last suspension pass.
  const bool grounded = IsOnGround();
  if (grounded) {
    speedThresholded = std::fabs(speed) < kDragSpeedFloor ? 0.0f : std::fabs(speed);
    const float cap = localVelocity.z < 0 ? maxReverseSpeed : currMaxForwardSpeed;
    // The 16th power keeps drag negligible until close to the cap: half the cap gives almost 0, 90
    // percent about 0.09, the cap itself 0.5 and 110 percent about 2.3.
    speedDirection = std::pow(speedThresholded / cap, 16.0f) * 0.5f;
    body->SetDrag(speedDirection);
  }
  if (speed < speedLimit) {
    // The pull fades in a straight line as the car nears destSpeed: with 100, a speed of 25 km/h
    // leaves 0.75 of the acceleration and 100 leaves none.
    accDMax = (destSpeed - std::fabs(speed)) / destSpeed;
    if (accDMax > 0 && grounded) {
      accPower = accDMax * mass * acceleration;
      forceVectorNew = forward * (accPower * throttle);
    }
  }
  // Braking replaces the drive force rather than adding to it, so the brake wins when both pedals
  // are pressed.
  if (brake != 0 && speed > kBrakeSpeedFloor) {
    _brakePower = speed * mass * brakingPower;
    forceVectorNew = -forward * (_brakePower * brake);
  }
  // Flattening the force keeps a pitched car from being pushed into the ground or lifted off it.
  forceVectorNew.y = 0;
  if (speed > speedLimit) {
    forceVectorNew = engine::kVectorZero;
    // Above the limit this overrides both throttle and brake. With a limit of 60 the car coasts at
    // 61, and at 63 it brakes by the stretch's factor, unless that factor is 1, which means no
    // extra braking.
    if (speed - speedLimit > kCoastMargin && brakingPowerSegment != 1) {
      _brakePower = speed * mass * brakingPower * brakingPowerSegment;
      forceVectorNew = -forward * _brakePower;
    }
  } else if (speed < kBrakeSpeedFloor && brake != 0) {
    forceVectorNew = engine::kVectorZero;
  }
  body->AddForce(forceVectorNew, engine::ForceMode::Force);
}

void Vehicle::UpdateSuspensions() {
  engine::Rigidbody* body = GetBody();
  if (!body) return;
  const float step = engine::Time::fixedDeltaTime();
  wheelParts_.resize(wheels.size());  // allocates only when the wheel list grows
  for (i = 0; i < static_cast<int>(wheels.size()); ++i) {
    Wheel& w = wheels[static_cast<std::size_t>(i)];
    Wheel::Parts& parts = wheelParts_[static_cast<std::size_t>(i)];
    parts = w.Resolve();
    whl = i;
    wheelForces = w.UpdateMe(step, parts);
    // Only the vertical part of the spring force is applied, so a tilted car is not pushed
    // sideways by its own suspension.
    if (w.isOnGround) body->AddForceAtPosition(Vector3(0, wheelForces.y, 0), w.TireContactPoint);
  }
  wheelPartsResolved_ = true;
}

void Vehicle::UpdateTyres() {
  engine::Rigidbody* body = GetBody();
  if (!body) return;
  const float step = engine::Time::fixedDeltaTime();
  // The suspension pass of this step resolved the wheels' objects; without it they are resolved here.
  const bool resolved = wheelPartsResolved_ && wheelParts_.size() == wheels.size();
  // The flag serves one tyre pass only, so a later call without a fresh suspension pass cannot
  // pick up old pointers.
  wheelPartsResolved_ = false;
  for (i = 0; i < static_cast<int>(wheels.size()); ++i) {
    Wheel& w = wheels[static_cast<std::size_t>(i)];
    const Wheel::Parts parts = resolved ? wheelParts_[static_cast<std::size_t>(i)] : w.Resolve();
    whl = i;
    // Drive and braking act through ApplyBodyForce. With both at zero here, the wheel's torque is
    // 0 and it simply rolls at ground speed divided by radius.
    w.throttle = 0;
    w.braking = 0;
    w.steering = steer * steerPower;
    w.motorTorque = maxTorque;
    // The first two wheels in the list must be the front pair, as the position in the list alone
    // chooses the grip.
    grip = i < 2 ? frontGrip : rearGrip;
    w.longitudinalGrip = grip;
    w.lateralGrip = grip;
    const Vector3 force = w.UpdateForces(step, parts);
    if (w.isOnGround) body->AddForceAtPosition(force, w.TireContactPoint);
    w.UpdateVisuals(step, parts);
  }
}

void Vehicle::SnapWheels() {
  // Calling the passes directly skips the Drive check, so the wheels of a stopped car can be set
  // on the ground. The suspension goes first to supply the contacts.
  UpdateSuspensions();
  UpdateTyres();
}

void Vehicle::StartEngine() {
  if (engine::Rigidbody* body = GetBody()) body->SetIsKinematic(false);
  Drive = true;
  // Each call starts another stuck check for the player's car, and StopEngine is what ends them.
  if (IsPlayer)
    if (game::VehicleSplineFollow2* follower = spline.Get()) StartRoutine(follower->CheckIf_Stuck());
}

void Vehicle::StopEngine() {
  if (engine::Rigidbody* body = GetBody()) body->SetIsKinematic(true);
  Drive = false;
  if (IsPlayer) {
    StopAllRoutines();
    if (game::VehicleSplineFollow2* follower = spline.Get()) follower->StopAllRoutines();
  }
}

void Vehicle::SetEngine() {
  if (Drive)
    StopEngine();
  else
    StartEngine();
}

void Vehicle::SetInputs(float steerValue, float throttleValue, float brakeValue) {
  steer = steerValue;
  throttle = throttleValue;
  // A brake value of -1 means keep the current brake.
  if (brakeValue != -1) brake = brakeValue;
}

// Zero stands for the default limit, so it cannot be used to hold a car still.
void Vehicle::SetSpeedLimit(float value) { speedLimit = value == 0 ? kDefaultSpeedLimit : value; }

// A car that is not the player's stays blocked whatever state is passed.
void Vehicle::BlockInput(bool state) { inputBlocked = IsPlayer ? state : true; }

void Vehicle::ResetRigidBody() {
  brake = 0;
  steer = 0;
  throttle = 0;
  if (engine::Rigidbody* body = GetBody()) {
    body->SetVelocity(engine::kVectorZero);
    body->SetAngularVelocity(engine::kVectorZero);
  }
}

void Vehicle::ResetAll(bool healUp) {
  // The car is left kinematic with Drive off, so StartEngine has to run before it can move again.
  StopEngine();
  ResetRigidBody();
  if (healUp) RestoreAllParts();
  endReason = EndReason::None;
  speedLimit = maxForwardSpeed;
  destSpeed = 100;
  _brakePower = grip = accDMax = accPower = speedThresholded = speedDirection = 0;
  forceVectorNew = worldVelocity = localVelocity = engine::kVectorZero;
  SetSoundVelocity(0);
  speed = throttle = brake = steer = 0;
}

void Vehicle::PlaceAt(const Vector3& worldPosition, const engine::Quaternion& worldRotation) {
  transform().SetPositionAndRotation(worldPosition, worldRotation);
  // An active body gets the pose directly too, so physics and transform agree without waiting for
  // a step.
  if (engine::Rigidbody* body = GetBody(); body && body->isActiveAndEnabled()) {
    body->SetPosition(worldPosition);
    body->SetRotation(worldRotation);
  }
}

}  // namespace REDudazuzOridare
