// A car: one rigid body pushed every physics step by its own force model (drive, brake, speed limit and
// drag on the body; a spring, a damper and two tyre curves per wheel), steered by its path follower and,
// for the player, by the joystick or the keyboard. The damage side of the same component sits behind
// ResetHP / RestoreAllParts / DestroyCar.
#pragma once

#include "engine/core/Assets.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Handle.h"
#include "engine/core/Layers.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collision.h"
#include "engine/physics/NearbyTriangles.h"
#include "game/flow/GameTypes.h"
#include "game/vehicle/MeshDeformerSetup.h"
#include "game/vehicle/VehicleSetup.h"

#include <limits>
#include <vector>

namespace engine {
class Rigidbody;
class Collider;
}  // namespace engine

namespace game {
class VehicleSplineFollow2;
}

namespace REDudazuzOridare {

class VehiclePart;
class VehiclePartWheel;
class MeshDeformer;
class MeshMorpher;

using game::BotType;
using game::EndReason;

class Vehicle : public engine::Component {
 public:
  // Result of a wheel's ground cast.
  struct GroundHit {
    engine::Vector3 point{0, 0, 0};
    engine::Vector3 normal{0, 1, 0};
    float distance = 0;
  };

  // One wheel: a pivot that casts a sphere down to the ground and pushes the body up and along.
  struct Wheel {
    bool enabled = true;                          // a disabled wheel neither casts nor pushes
    engine::WeakRef<engine::Rigidbody> rBody;     // the car's, at start
    engine::WeakRef<engine::Transform> dummy;     // pivot: cast origin, steered about its local up axis
    engine::WeakRef<engine::Transform> rotation;  // spun about its right axis (may be empty)
    GroundHit hit;
    engine::Vector3 TireContactPoint{0, 0, 0};
    engine::LayerMask layerMask;
    engine::WeakRef<engine::Transform> visual;  // the visible model (may be empty)
    engine::AssetRef<VehicleSetup> setup;
    float longitudinalGrip = 1;
    float lateralGrip = 1;
    float normalGrip = 0;  // flatness of the ground under the wheel, 0..1
    float steer = 0;       // this wheel's share of the steering angle
    float steering = 0;    // steering angle of the car, degrees
    float throttle = 0;
    float braking = 0;
    float torqueShare = 0;
    float motorTorque = 0;
    bool isOnGround = false;
    float radius = 0.33f;  // metres; also the cast sphere's radius
    float springCompression = 0;
    float springCompressionLast = 0;
    float springLength = 1;  // rest length and cast reach, metres
    float springStiffness = 10000;
    float springDamping = 3000;
    float springForce = 0;
    float dampingVelo = 0;
    float smoothStep = 1;
    float longitudinalSlip = 0;  // ground velocity along the pivot's forward axis, m/s
    float lateralSlip = 0;       // along its right axis
    float slipAngle = 0;         // degrees
    float slipRatio = 0;
    float angularVelocity = 0;  // rad/s
    float longitudinalForce = 0;
    float lateralForce = 0;
    engine::Vector3 groundVelocity{0, 0, 0};
    engine::Vector3 totalForce{0, 0, 0};
    float smAngle = 0;
    float smRatio = 0;
    float torque = 0;

    // Kept between steps, not level data: the road's triangles around the wheel for its ground cast,
    // and what the pivot and the visual were last turned to (set again only when that changes).
    engine::NearbyTriangles nearbyGround;
    float appliedSteerYaw = std::numeric_limits<float>::quiet_NaN();
    engine::Quaternion appliedPivotRotation{1, 0, 0, 0};
    engine::Quaternion visualSourceRotation{0, 0, 0, 0};
    engine::Quaternion appliedVisualRotation{0, 0, 0, 0};

    // The wheel's objects and the pivot's pose, resolved once per step for the suspension and tyre
    // passes (valid until the step ends).
    struct Parts {
      engine::Rigidbody* body = nullptr;
      engine::Transform* pivot = nullptr;
      engine::Transform* visual = nullptr;
      engine::Transform* spin = nullptr;
      engine::Quaternion pivotRotation{1, 0, 0, 0};  // world, after steering (set by UpdateMe)
    };
    Parts Resolve();  // the objects; the pivot's pose is read by UpdateMe

    static void Reflect(engine::TypeBuilder<Wheel>& t);

    // Ground cast and suspension; returns the spring and damper force along the pivot's up axis.
    engine::Vector3 UpdateMe(float stepLength);
    engine::Vector3 UpdateMe(float stepLength, Parts& parts);
    // Tyre force at the contact point (zero off the ground).
    engine::Vector3 UpdateForces(float stepLength);
    engine::Vector3 UpdateForces(float stepLength, const Parts& parts);
    void UpdateVisuals(float stepLength);
    void UpdateVisuals(float stepLength, const Parts& parts);

   private:
    void ApplySteering(engine::Transform& pivot);

    // A reference's typed target as last resolved, for as long as its handle still names that target
    // (a handle never names another object, so the type check is not made again).
    struct Resolved {
      std::uint64_t handle = 0;
      engine::HandleTarget* target = nullptr;
      void* typed = nullptr;
    };
    template <class T>
    T* Cached(const engine::WeakRef<T>& ref, Resolved& cache);
    Resolved bodyRef_, pivotRef_, visualRef_, spinRef_;
  };

  static constexpr const char* vertical = "Vertical";
  static constexpr const char* horizontal = "Horizontal";
  static constexpr float kKmhPerUnit = 3.6f;
  static constexpr float kDefaultSpeedLimit = 1000;

  float hp = 100;
  int vehicleID = 0;
  BotType botType = BotType::Bot1;
  bool IsPlayer = false;
  bool Drive = true;
  bool inputBlocked = false;
  bool isDestroyed = false;
  engine::WeakRef<game::VehicleSplineFollow2> spline;
  engine::AssetRef<VehicleSetup> setup;
  engine::WeakRef<engine::Transform> centerOfMass;
  engine::WeakRef<engine::Collider> attacker;
  engine::Vector3 position{0, 0, 0};
  engine::Vector3 worldVelocity{0, 0, 0};
  engine::Vector3 localVelocity{0, 0, 0};
  std::vector<Wheel> wheels;  // the first two are the front axle
  float maxTorque = 500;
  float brakingPower = 2;
  float acceleration = 0.5f;
  float maxForwardSpeed = 100;      // km/h
  float currMaxForwardSpeed = 100;  // km/h
  float maxReverseSpeed = 20;       // km/h
  float steerPower = 25;            // degrees at full steer
  float frontGrip = 1;
  float rearGrip = 1;
  engine::LayerMask layerMask;
  float suspensionLength = 0.5f;
  float suspensionSpring = 20000;
  float suspensionDamping = 2000;
  engine::Vector3 forceVectorNew{0, 0, 0};
  float speedLimit = kDefaultSpeedLimit;
  float destSpeed = 0;
  float speed = 0;
  float throttle = 0;
  float brake = 0;
  float steer = 0;
  float steerInput = 0;
  engine::Event<engine::Vector3, engine::Vector3, float> OnVehicleCollision;
  int nextCollisionFrame = 10;
  int collisionFrame = 0;
  bool enableCollision = true;
  EndReason endReason = EndReason::None;
  engine::WeakRef<engine::Rigidbody> rBody;
  bool soundCollsionLocked = false;
  bool shiftTriggered = false;
  bool soundPlayed = false;
  float speedThresholded = 0;
  float speedDirection = 0;
  float accDMax = 0;
  float accPower = 0;
  float _brakePower = 0;
  float grip = 0;
  float throttleInput = 0;
  float brakeInput = 0;
  int i = 0;
  engine::Vector3 wheelForces{0, 0, 0};
  int whl = -1;  // index of the wheel being updated
  float brakingPowerSegment = 1;

  // Damage side: dents, detachable pieces, the sound controller and the last collision taken.
  engine::AssetRef<MeshDeformerSetup> deformSetup;  // dent radius and force multipliers (defaults when empty)
  engine::WeakRef<engine::Component> soundController;  // a component implementing game::CarSounds
  std::vector<engine::WeakRef<VehiclePart>> partsList;
  std::vector<engine::WeakRef<VehiclePartWheel>> partWheels;
  std::vector<engine::WeakRef<MeshDeformer>> partDeformers;
  std::vector<engine::WeakRef<MeshMorpher>> partMorphers;
  engine::Collision lastCollision;  // empty until the first collision taken

  static void Reflect(engine::TypeBuilder<Vehicle>& t);

  void Start() override;
  void Update() override;
  void FixedUpdate() override;

  void StartEngine();
  void StopEngine();
  void SetEngine();
  void SetInputs(float steerValue, float throttleValue, float brakeValue);
  void SetSpeedLimit(float value);
  void SetBrakingPowerSegment(float value) { brakingPowerSegment = value; }
  void BlockInput(bool state);
  void ResetAll(bool healUp);
  void ResetRigidBody();
  void SnapWheels();
  engine::Rigidbody* GetBody();
  void SetRef();
  bool IsOnGround() const;
  float GetSpeed() const { return speed; }
  float GetThrottle() const { return throttle; }
  float GetBrake() const { return brake; }
  float GetSteerInput() const { return steerInput; }
  float GetHP() const { return hp; }
  bool IsDestroyed() const { return isDestroyed; }
  bool IsAlive() const { return !isDestroyed; }

  // Damage side.
  static constexpr float kMaxCollisionForce = 500;
  static constexpr float kSoundLockSeconds = 2;  // game time between two crash sounds of the player
  void OnCollisionEnter(const engine::Collision& collision) override;
  bool IsCollisionLegit(const engine::Collision& collision) const;
  void ManageCollision(const engine::Collision& collision, engine::Vector3 point, engine::Vector3 normal,
                       float force);
  void ManageSound(const engine::Collision& collInfo, float force);
  void TakeDamage(float damage, engine::Vector3 damagePoint);
  void TakeDamage();
  void VehicleCollision(engine::Vector3 point, engine::Vector3 normal, float force);
  void ResetHP();
  void RestoreAllParts();
  void DestroyCar(EndReason reason);
  void OnDestroyVehicle();
  void FindAllParts();
  // The values of deformSetup, or its defaults when the car has none.
  float DentRadius() const;
  float DeformMultiplier() const;
  float DetachMultiplier() const;

  // Puts the car at a pose: the transform and, for a simulated body, the body too.
  void PlaceAt(const engine::Vector3& worldPosition, const engine::Quaternion& worldRotation);
  // The body's velocity in world space (zero without a body).
  engine::Vector3 BodyVelocity();

  // The three parts of one physics step, in the order FixedUpdate runs them.
  void ApplyBodyForce();
  void UpdateSuspensions();
  void UpdateTyres();

 private:
  static void ReflectDamage(engine::TypeBuilder<Vehicle>& t);
  // Tells the sound controller the forward speed (units per second).
  void SetSoundVelocity(float velo);
  void ReadPlayerInput();
  void AdvanceCollisionPause();
  void AdvanceSoundLock();

  double soundUnlockTime_ = 0;  // game time at which soundCollsionLocked clears

  // The wheels' objects, resolved by the suspension pass of a step and reused by its tyre pass.
  std::vector<Wheel::Parts> wheelParts_;
  bool wheelPartsResolved_ = false;
};

}  // namespace REDudazuzOridare
