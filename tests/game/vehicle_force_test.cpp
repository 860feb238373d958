// The car's force model: drag, drive, brake and speed limit on the body; suspension and tyre forces of
// the wheels; the inputs and the resets around them.
#include "GameTestScene.h"

#include "engine/core/AnimationCurve.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"

#include <cmath>
#include <limits>

namespace game_test {
namespace {

using REDudazuzOridare::VehicleSetup;

// Drives a car through its force steps by hand and compares the body force, drag, wheel forces and
// driving state with worked-out numbers. The tests on this fixture cover the body force, the input
// and limit setters, the reset, player input and the collision pause, while the Wheels fixture
// further down adds ground and four wheels for suspension and tyre tests. State is written
// straight into public fields, so a test must set what its step reads. In the wheel tests the
// suspension step comes before the tyre step, because the cast decides whether a wheel touches the
// ground.
class VehicleForces : public GameTest {};

// Each row sets one speed, input and limit, runs a single ApplyBodyForce and compares what that
// step wrote or left alone.
TEST_F(VehicleForces, BodyForceDragDriveBrakeAndLimit) {
  struct Case {
    const char* name;
    float kmh;  // along the car's forward axis; negative is reversing
    float throttle, brake;
    float speedLimit, brakingPowerSegment;
    bool grounded;
    float expectedForceZ;  // forward component of forceVectorNew
    float expectedDrag;
  };
  // A value none of the computed forces equals, so finding it afterwards proves the step did not
  // write the forward force.
  constexpr float kKeep = 123;  // forceVectorNew left from the previous step
  constexpr float kOldDrag = 0.7f;
  // Drive is (1 - speed / 100) x 1000 x 0.5 for full throttle, so 3 km/h gives 485. Drag is (speed
  // / cap)^16 x 0.5: 0.5 at the cap, about 2.3 at 110, and below the test's tolerance at 60 and
  // under. Braking is -speed x 1000 x 2 x power, so 40 km/h at half brake gives -40000. In the
  // reversing row the drag of 0.5 means 20 km/h is already the reverse cap, while the drive still
  // fades against 100 and gives -400.
  const Case cases[] = {
      {"slow: no drag, drive fades with speed", 3, 1, 0, 1000, 1, true, 0.97f * 1000 * 0.5f, 0},
      {"at the cap", 100, 1, 0, 1000, 1, true, kKeep, 0.5f},
      {"above the cap", 110, 1, 0, 1000, 1, true, kKeep, std::pow(1.1f, 16.0f) * 0.5f},
      {"brake below 20 cancels the drive", 15, 1, 1, 1000, 1, true, 0, 0.0f},
      {"brake above 20 pushes back with speed", 40, 1, 0.5f, 1000, 1, true, -40 * 1000 * 2 * 0.5f,
       std::pow(0.4f, 16.0f) * 0.5f},
      {"over the limit by 2 or less coasts", 51.5f, 1, 0, 50, 0.5f, true, 0, std::pow(0.515f, 16.0f) * 0.5f},
      {"over the limit, braking power 1 coasts", 60, 1, 0, 50, 1, true, 0, std::pow(0.6f, 16.0f) * 0.5f},
      {"over the limit brakes with the stretch's power", 60, 1, 0, 50, 0.25f, true, -60 * 1000 * 2 * 0.25f,
       std::pow(0.6f, 16.0f) * 0.5f},
      {"a wheel off the ground keeps drag and force", 30, 1, 0, 1000, 1, false, kKeep, kOldDrag},
      {"reversing is capped by the reverse speed", -20, -1, 0, 1000, 1, true, -0.8f * 1000 * 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
    Vehicle& car = *bare.car;
    car.maxForwardSpeed = car.currMaxForwardSpeed = 100;
    car.destSpeed = 100;
    car.throttle = c.throttle;
    car.brake = c.brake;
    car.speedLimit = c.speedLimit;
    car.brakingPowerSegment = c.brakingPowerSegment;
    car.forceVectorNew = {0, 0, kKeep};
    bare.body->SetDrag(kOldDrag);
    // A single wheel in the air is enough to make the step return without touching force or drag.
    // The other rows add no wheel and count as grounded.
    if (!c.grounded) {
      car.wheels.emplace_back();
      car.wheels.back().isOnGround = false;
    }
    // The table is in km/h and the body in m/s: 40 becomes about 11.1.
    bare.body->SetVelocity({0, 0, c.kmh / 3.6f});
    car.ApplyBodyForce();
    // The car's speed carries no sign, so the -20 row expects 20; direction has to come from
    // elsewhere.
    EXPECT_NEAR(car.speed, std::fabs(c.kmh), 1e-3f);
    EXPECT_NEAR(car.forceVectorNew.z, c.expectedForceZ, 0.05f);
    EXPECT_EQ(car.forceVectorNew.y, 0);
    EXPECT_NEAR(bare.body->drag(), c.expectedDrag, 1e-3f);
    // Removed at once, so the next row's car does not share the origin with this one.
    engine::DestroyImmediate(*bare.object);
  }
}

// Turning the car by 90 degrees shows that the force is built along the car's own forward axis:
// speed must appear on world x and none on world z.
TEST_F(VehicleForces, TheBodyForceMovesTheCar) {
  BareCar bare = MakeBareCar({0, 0, 0}, 90, false);  // facing +x
  bare.car->acceleration = 2;
  bare.car->destSpeed = 100;
  bare.car->throttle = 1;
  rt().Frames(1);
  // Set again so that the loop starts at full throttle whatever the first frame did to the inputs.
  bare.car->throttle = 1;
  for (int i = 0; i < 50; ++i) {
    bare.car->ApplyBodyForce();
    rt().Frames(1);
  }
  EXPECT_GT(bare.body->velocity().x, 0.5f);
  EXPECT_NEAR(bare.body->velocity().z, 0, 1e-3f);
}

TEST(VehicleSetupCurves, ForcesFollowTheCurvesWithTheSignOfTheSlip) {
  VehicleSetup setup;
  setup.peakWheelForce = 2000;
  // At slip 0 this curve already gives half the peak, 0.5 x 2000 = 1000. At slip 10 it gives 0.75,
  // hence 1500 with the sign of the slip.
  setup.longitudinalFrictionCurve = engine::AnimationCurve::Linear(0, 0.5f, 20, 1);
  setup.lateralFrictionCurve = engine::AnimationCurve::Linear(0, 0, 10, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Slip that is not finite must give zero, since a NaN force would spread into the body's
  // velocity and position.
  EXPECT_EQ(setup.GetLongitudinalForce(nan), 0);
  EXPECT_EQ(setup.GetLongitudinalForce(-inf), 0);
  EXPECT_FLOAT_EQ(setup.GetLongitudinalForce(0), 1000);  // sign(0) = +1
  EXPECT_FLOAT_EQ(setup.GetLongitudinalForce(-10), -1500);
  EXPECT_EQ(setup.GetLateralForce(nan, 10), 0);
  // Half the lateral curve times the base peak of 2000. At speed 10 the speed-based peak would be
  // only 0.02 x 2000 x 10 x 0.5 = 200, so the base peak holds.
  EXPECT_FLOAT_EQ(setup.GetLateralForce(-5, 10), -1000);
  // Fast enough, the peak grows with speed: 0.02 x 2000 x 1000 x 0.5 = 20000.
  EXPECT_FLOAT_EQ(setup.GetLateralForce(5, 1000), 10000);
}

class Wheels : public GameTest {
 protected:
  // A static Track box whose top is at y = 0, and a car whose wheel pivots sit `height` above it.
  BareCar CarOnGround(float height) {
    auto& ground = engine::GameObject::Create(engine::GameObjectDef{
        .name = "Ground", .layer = engine::Layers::NameToLayer("Track"), .localPosition = {0, -0.5f, 0}});
    ground.AddComponent<engine::BoxCollider>().SetSize({100, 1, 100});
    BareCar bare = MakeBareCar({0, height, 0}, 0, false);
    setup_ = engine::AssetDatabase::Load<VehicleSetup>("assets/vehicles/player_setup");
    bare.car->setup = setup_;
    // The wheels cast only against this mask, so it must name the layer the ground box was put on.
    bare.car->layerMask = engine::Layers::GetMask({"Track"});
    const Vector3 corners[] = {
        {1, 0, -1.3f}, {-1, 0, -1.3f}, {1, 0, 1.3f}, {-1, 0, 1.3f}};  // rear pair first
    for (const Vector3& p : corners) {
      // Pivot and model are separate siblings under the car: the wheel steers and casts from the
      // pivot and copies the pose to the model, so a test can disturb one without the other.
      auto& pivot = engine::GameObject::Create(
          engine::GameObjectDef{.name = "Pivot", .parent = &bare.object->transform(), .localPosition = p});
      auto& model = engine::GameObject::Create(
          engine::GameObjectDef{.name = "Model", .parent = &bare.object->transform(), .localPosition = p});
      Vehicle::Wheel w;
      w.dummy = &pivot.transform();
      w.visual = &model.transform();
      bare.car->wheels.push_back(w);
    }
    rt().Frames(1);  // Start: wheels take the car's setup, mask and suspension
    // Back to the pose and rest it was built with: the tests drive the steps by hand from here.
    bare.car->Drive = false;
    bare.car->PlaceAt({0, height, 0}, engine::kQuaternionIdentity);
    bare.body->SetVelocity(engine::kVectorZero);
    bare.body->SetAngularVelocity(engine::kVectorZero);
    // The damper works on the change since the last step, so a compression left by the Start frame
    // would alter the first force a test measures.
    for (auto& w : bare.car->wheels) w.springCompressionLast = 0;
    // The poses were changed by hand and no frame runs before the casts, so the physics world has
    // to be brought up to date here.
    engine::Physics::SyncTransforms();
    return bare;
  }
  engine::AssetRef<VehicleSetup> setup_;
};

TEST_F(Wheels, GroundCastCompressesTheSpringAndPushesUp) {
  BareCar bare = CarOnGround(0.8f);
  Vehicle::Wheel& w = bare.car->wheels[0];
  w.springCompressionLast = 0;
  const Vector3 force = w.UpdateMe(0.02f);
  ASSERT_TRUE(w.isOnGround);
  // The sphere (radius 0.33) travels 0.47 of its 0.5 reach before it touches.
  EXPECT_NEAR(w.springCompression, 0.03f, 1e-3f);
  EXPECT_NEAR(w.normalGrip, 1, 1e-5f);
  EXPECT_NEAR(w.TireContactPoint.y, 0, 1e-3f);
  // The spring gives 0.03 x 20000 = 600. The damper sees 0.03 gained in 0.02 s, a rate of 1.5, and
  // adds 1.5 x 2000 = 3000, so about 3600 in all.
  EXPECT_NEAR(force.y, 0.03f * 20000 + (0.03f / 0.02f) * 2000, 5);

  // From 2 up the sphere would have to travel 1.67 to touch, far beyond its reach of 0.5, so the
  // wheel reports no contact, compression or force.
  BareCar high = CarOnGround(2);
  EXPECT_EQ(high.car->wheels[0].UpdateMe(0.02f), engine::kVectorZero);
  EXPECT_FALSE(high.car->wheels[0].isOnGround);
  EXPECT_EQ(high.car->wheels[0].springCompression, 0);
}

// The pivot turns about its up axis by the wheel's share of the steering, and the model copies it; both
// are turned again when something else has turned them since.
TEST_F(Wheels, SteeringTurnsThePivotAndTheModelAndIsSetAgainAfterOtherTurns) {
  BareCar bare = CarOnGround(0.8f);
  Vehicle::Wheel& w = bare.car->wheels[0];
  w.steer = 1;
  w.steering = 20;
  w.UpdateMe(0.02f);
  w.UpdateVisuals(0.02f);
  const engine::Quaternion steered = engine::Euler(0, 20, 0);
  // A quaternion and its negative are the same rotation, so the absolute dot product is 1 exactly
  // when both rotations agree.
  EXPECT_NEAR(std::fabs(glm::dot(w.dummy->localRotation(), steered)), 1, 1e-6f);
  EXPECT_NEAR(std::fabs(glm::dot(w.visual->localRotation(), steered)), 1, 1e-5f);

  w.dummy->SetLocalRotation(engine::Euler(0, -35, 0));  // turned by something else, same steering
  w.visual->SetLocalRotation(engine::Euler(10, 0, 0));
  // The steering value has not changed, so a wheel that turned its pivot only on a new angle would
  // leave it at -35 degrees.
  w.UpdateMe(0.02f);
  w.UpdateVisuals(0.02f);
  EXPECT_NEAR(std::fabs(glm::dot(w.dummy->localRotation(), steered)), 1, 1e-6f);
  EXPECT_NEAR(std::fabs(glm::dot(w.visual->localRotation(), steered)), 1, 1e-5f);

  // The angle is set, not added: after 20 the pivot must stand at -10, not at 10.
  w.steering = -10;
  w.UpdateMe(0.02f);
  w.UpdateVisuals(0.02f);
  EXPECT_NEAR(std::fabs(glm::dot(w.dummy->localRotation(), engine::Euler(0, -10, 0))), 1, 1e-6f);
  EXPECT_NEAR(std::fabs(glm::dot(w.visual->localRotation(), engine::Euler(0, -10, 0))), 1, 1e-5f);
}

TEST_F(Wheels, ADisabledWheelNeitherCastsNorPushesAndKeepsItsVisual) {
  BareCar bare = CarOnGround(0.8f);
  Vehicle::Wheel& w = bare.car->wheels[1];
  bare.car->UpdateSuspensions();
  bare.car->UpdateTyres();
  const Vector3 visualBefore = w.visual->localPosition();
  w.enabled = false;
  // On an enabled grounded wheel this sideways and forward motion would produce tyre force, so the
  // zeros below come from the wheel being disabled.
  bare.body->SetVelocity({3, 0, 10});
  EXPECT_EQ(w.UpdateMe(0.02f), engine::kVectorZero);
  EXPECT_FALSE(w.isOnGround);
  EXPECT_EQ(w.UpdateForces(0.02f), engine::kVectorZero);
  // Moved by hand so that an update which still wrote the model's position would be noticed.
  w.visual->SetLocalPosition(visualBefore + Vector3(0, 0.1f, 0));
  bare.car->UpdateTyres();
  EXPECT_EQ(w.visual->localPosition(), visualBefore + Vector3(0, 0.1f, 0));
  // The other three wheels were cast onto the ground earlier, so one disabled wheel is enough to
  // make the whole car count as off the ground.
  EXPECT_FALSE(bare.car->IsOnGround());
}

// Grip follows the index in the wheel list, not the pivot's position: wheels 0 and 1 sit at z =
// -1.3 and still get 0.5. Reordering the list therefore changes the handling.
TEST_F(Wheels, TheFirstTwoWheelsTakeTheFrontGripWhereverTheySit) {
  BareCar bare = CarOnGround(0.8f);  // the first two wheels sit at the back
  bare.car->frontGrip = 0.5f;
  bare.car->rearGrip = 2;
  bare.car->UpdateSuspensions();
  bare.car->UpdateTyres();
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const float expected = k < 2 ? 0.5f : 2.0f;
    EXPECT_EQ(bare.car->wheels[static_cast<std::size_t>(k)].lateralGrip, expected);
    EXPECT_EQ(bare.car->wheels[static_cast<std::size_t>(k)].longitudinalGrip, expected);
  }
}

TEST_F(Wheels, ASlidingTyrePushesAgainstTheSlideAndSteeringTurnsThePivot) {
  BareCar bare = CarOnGround(0.8f);
  bare.car->UpdateSuspensions();
  bare.body->SetVelocity({5, 0, 10});  // sliding to the right while rolling forward
  Vehicle::Wheel& w = bare.car->wheels[2];
  const Vector3 f = w.UpdateForces(0.02f);
  // Sliding 5 while rolling 10 gives atan(0.5), about 26.57 degrees; the factor turns radians into
  // degrees.
  EXPECT_NEAR(w.slipAngle, std::atan(0.5f) * 57.29578f, 1e-3f);
  EXPECT_LT(f.x, -0.5f * setup_->peakWheelForce);
  EXPECT_NEAR(f.x, -setup_->GetLateralForce(w.slipAngle, engine::Magnitude(w.groundVelocity)), 1);
  // Only the forward 10 counts for the spin, not the full ground speed of about 11.2.
  EXPECT_NEAR(w.angularVelocity, 10 / w.radius, 1e-3f);  // the spin follows the ground

  bare.car->steer = 0.5f;
  bare.car->steerPower = 30;
  w.steer = 1;
  bare.car->UpdateTyres();  // the steering angle reaches the wheels ...
  // The car's steer times its steerPower, 0.5 x 30. The wheel's own share is applied later, when
  // the pivot is turned, so wheel 0 stays at 0.
  EXPECT_EQ(w.steering, 15);
  bare.car->UpdateSuspensions();  // ... and turns the steered pivots at the next cast
  EXPECT_NEAR(w.dummy->localEulerAngles().y, 15, 1e-3f);
  EXPECT_NEAR(bare.car->wheels[0].dummy->localEulerAngles().y, 0, 1e-3f)
      << "an unsteered wheel stays straight";
}

TEST_F(VehicleForces, InputsAndLimitsSetters) {
  BareCar player = MakeBareCar({0, 0, 0}, 0, true);
  BareCar bot = MakeBareCar({5, 0, 0}, 0, false);
  Vehicle& car = *player.car;
  car.brake = 0.4f;
  // A negative brake means "leave the brake as it is", so 0.4 survives; the later call with 0 does
  // release it.
  car.SetInputs(0.3f, 1, -1);
  EXPECT_EQ(car.steer, 0.3f);
  EXPECT_EQ(car.throttle, 1);
  EXPECT_EQ(car.brake, 0.4f);
  car.SetInputs(0, -1, 0);
  EXPECT_EQ(car.brake, 0);
  // Zero lifts the limit by storing 1000, a speed the car will not reach, instead of a limit that
  // would hold it still.
  car.SetSpeedLimit(0);
  EXPECT_EQ(car.speedLimit, 1000);
  car.SetSpeedLimit(40);
  EXPECT_EQ(car.speedLimit, 40);
  car.BlockInput(false);
  EXPECT_FALSE(car.inputBlocked);
  // Only the player's car can be unblocked; the same call on a bot changes nothing.
  bot.car->BlockInput(false);
  EXPECT_TRUE(bot.car->inputBlocked);
  // Stopping makes the body kinematic, so forces no longer move it, and SetEngine undoes both that
  // and the Drive flag.
  car.StopEngine();
  EXPECT_TRUE(player.body->isKinematic());
  EXPECT_FALSE(car.Drive);
  car.SetEngine();
  EXPECT_FALSE(player.body->isKinematic());
  EXPECT_TRUE(car.Drive);
}

TEST_F(VehicleForces, ResetAllClearsTheDrivingStateAndHealsOnlyWhenAsked) {
  BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
  Vehicle& car = *bare.car;
  car.maxForwardSpeed = 80;
  // The state is dirtied inside the loop, so the second pass does not start from what the first
  // reset cleaned.
  for (bool heal : {false, true}) {
    SCOPED_TRACE(heal);
    car.hp = 30;
    car.speed = 50;
    car.throttle = car.brake = car.steer = 1;
    car.forceVectorNew = {1, 2, 3};
    car.speedLimit = 40;
    car.endReason = game::EndReason::DestroyedByCar;
    bare.body->SetVelocity({1, 1, 1});
    car.ResetAll(heal);
    EXPECT_EQ(car.hp, heal ? 100 : 30);
    EXPECT_EQ(car.speed, 0);
    EXPECT_EQ(car.throttle + car.brake + car.steer, 0);
    EXPECT_EQ(car.forceVectorNew, engine::kVectorZero);
    // The limit returns to the car's own maxForwardSpeed, not to the 1000 that SetSpeedLimit(0)
    // stores.
    EXPECT_EQ(car.speedLimit, 80);
    EXPECT_EQ(car.destSpeed, 100);
    EXPECT_EQ(car.endReason, game::EndReason::None);
    EXPECT_EQ(bare.body->velocity(), engine::kVectorZero);
    EXPECT_FALSE(car.Drive);
  }
}

TEST_F(VehicleForces, PlayerInputFromTheJoystickOrTheKeyboard) {
  BareCar bare = MakeBareCar({0, 0, 0}, 0, true);
  // The car reads the choice of input source from this object and flips it when Q is pressed, so
  // it must exist before Update.
  auto& gm = engine::GameObject::Create("GameManager").AddComponent<game::GameManager>();
  ASSERT_TRUE(gm.useGUIInput);
  Vehicle& car = *bare.car;
  car.maxForwardSpeed = 90;

  engine::Input::SetVirtualJoystick(0.4f, 0.8f);
  car.Update();
  EXPECT_EQ(car.steerInput, 0.4f);
  EXPECT_EQ(car.throttle, 0.8f);
  EXPECT_EQ(car.brake, 0);
  // A strong push of 0.8 raises the cap by 20 above maxForwardSpeed; at 0.3 it falls back to 90.
  EXPECT_EQ(car.currMaxForwardSpeed, 110);
  engine::Input::SetVirtualJoystick(0, 0.3f);
  car.Update();
  EXPECT_EQ(car.throttle, 0.8f) << "a small push keeps the throttle";
  EXPECT_EQ(car.currMaxForwardSpeed, 90);
  engine::Input::SetVirtualJoystick(0, -0.7f);
  car.Update();
  EXPECT_EQ(car.brake, 0.7f);
  EXPECT_EQ(car.brakeInput, 0.7f);

  engine::Input::FeedKey(engine::KeyCode::Q, true);  // Q switches to the keyboard axes
  engine::Input::FeedAxis("Horizontal", -1);
  engine::Input::FeedAxis("Vertical", -1);
  // The fed key and axes are taken up by this update, so it has to run before the car reads them.
  engine::Input::Update(0.5f);
  car.Update();
  EXPECT_FALSE(gm.useGUIInput);
  EXPECT_EQ(car.steerInput, -1);
  // Pulling the vertical axis back goes to the brake and not into a negative throttle.
  EXPECT_EQ(car.throttleInput, 0);
  EXPECT_GT(car.brake, 0);
  EXPECT_EQ(car.brake, car.brakeInput);

  car.inputBlocked = true;
  engine::Input::FeedAxis("Horizontal", 1);
  engine::Input::Update(0.5f);
  car.Update();
  EXPECT_EQ(car.steerInput, -1) << "blocked input is not read";
}

TEST_F(VehicleForces, CollisionPauseEndsAfterItsFrames) {
  BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
  Vehicle& car = *bare.car;
  car.nextCollisionFrame = 3;
  car.enableCollision = false;
  car.collisionFrame = 0;
  car.Update();
  car.Update();
  EXPECT_FALSE(car.enableCollision);
  // The count goes from 0 to nextCollisionFrame, 3, one per Update, so two updates leave
  // collisions off and the third turns them on.
  car.Update();
  EXPECT_TRUE(car.enableCollision);
}

}  // namespace
}  // namespace game_test
