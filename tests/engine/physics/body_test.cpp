// Rigid body rules: drag, force modes, forces at points, explosions, kinematic switching, compounds.
#include "PhysicsTestKit.h"

#include "engine/physics/CapsuleCollider.h"

namespace physics_test {
namespace {

// The closed-form expectations below multiply by this, so it has to equal the fixed step of the
// FiftyFps runtime: one step per frame, 1/50 s.
constexpr float kDt = 0.02f;
constexpr float kG = -9.81f;

struct DragCase {
  const char* name;
  float drag;
  bool gravity;
  Vector3 v0;
  int steps;
};

class DragTest : public PhysicsTest, public ::testing::WithParamInterface<DragCase> {};

// Replays the rule by hand next to the engine and compares after every step, so an error shows at
// the step where it starts.
TEST_P(DragTest, EachStepScalesVelocityByOneOverOnePlusStepTimesDrag) {
  const DragCase& c = GetParam();
  Rigidbody& rb = Ball({0, 100, 0}, 0.5f, 3.0f);
  rb.SetDrag(c.drag);
  rb.SetUseGravity(c.gravity);
  rb.SetVelocity(c.v0);
  Vector3 expected = c.v0;
  for (int i = 0; i < c.steps; ++i) {
    // Gravity joins the velocity before the division, so it is damped in the same step. For
    // drag5_gravity the first step gives y = (4 - 0.1962) / 1.1 = 3.458 and z = 2 / 1.1 = 1.818.
    expected = (expected + Vector3(0, c.gravity ? kG * kDt : 0, 0)) / (1.0f + kDt * c.drag);
    Steps(1);
    ExpectNear(rb.velocity(), expected, 1e-4f, std::string(c.name) + " step " + std::to_string(i));
  }
}

// drag50 tells the division from a factor of 1 - step * drag: the divisor is 1 + 0.02 * 50 = 2, so
// 20 goes to 10 and then 5, while that factor would be 0 and stop the body at once.
INSTANTIATE_TEST_SUITE_P(Cases, DragTest,
                         ::testing::Values(DragCase{"none", 0, false, {3, 0, -2}, 2},
                                           DragCase{"drag1", 1, false, {10, 0, 0}, 3},
                                           DragCase{"drag5_gravity", 5, true, {0, 4, 2}, 3},
                                           DragCase{"drag50", 50, false, {0, 0, 20}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, AngularDragDefaultsToFiveHundredthsAndFollowsTheSameRule) {
  Rigidbody& rb = Ball({0, 100, 0});
  rb.SetUseGravity(false);
  EXPECT_FLOAT_EQ(rb.angularDrag(), 0.05f);
  rb.SetAngularVelocity({0, 2, 0});
  Steps(1);
  // One step takes 2 to 2 / 1.001 = 1.998. That change of 0.002 is far above the tolerance, so a
  // body without angular drag would fail here.
  ExpectNear(rb.angularVelocity(), {0, 2.0f / (1.0f + kDt * 0.05f), 0}, 1e-5f);
}

struct ModeCase {
  const char* name;
  ForceMode mode;
  bool instant;   // velocity changes before the step
  float perUnit;  // velocity change per unit of force, for a 2 kg body
};

class ForceModeTest : public PhysicsTest, public ::testing::WithParamInterface<ModeCase> {};

// Reads the velocity three times: right after the call, after the step that uses up the force, and
// after one more step. With gravity off, nothing else changes it.
TEST_P(ForceModeTest, VelocityChangesAsTheModeSays) {
  const ModeCase& c = GetParam();
  Rigidbody& rb = Ball({0, 100, 0}, 0.5f, 2.0f);
  rb.SetUseGravity(false);
  Steps(1);  // built and at rest
  const Vector3 f{4, 0, -6};
  rb.AddForce(f, c.mode);
  // Impulse and VelocityChange act inside the call: for the 2 kg body an impulse of {4, 0, -6}
  // gives {2, 0, -3} at once. Force and Acceleration wait for the step, so the velocity is still
  // zero here.
  ExpectNear(rb.velocity(), c.instant ? f * c.perUnit : Vector3(0.0f), 1e-5f, "before the step");
  Steps(1);
  ExpectNear(rb.velocity(), f * c.perUnit, 1e-5f, "after the step");
  Steps(1);
  // If the accumulated force were kept, Force would go from 0.04 to 0.08 in x on this second step.
  ExpectNear(rb.velocity(), f * c.perUnit, 1e-5f, "a force lasts one step only");
}

INSTANTIATE_TEST_SUITE_P(Modes, ForceModeTest,
                         ::testing::Values(ModeCase{"Force", ForceMode::Force, false, kDt / 2.0f},
                                           ModeCase{"Acceleration", ForceMode::Acceleration, false, kDt},
                                           ModeCase{"Impulse", ForceMode::Impulse, true, 1.0f / 2.0f},
                                           ModeCase{"VelocityChange", ForceMode::VelocityChange, true, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ForceAtPositionAddsTorqueAndPointVelocityIncludesTheSpin) {
  // Solid sphere r = 0.5, m = 1: I = 0.4 m r^2 = 0.1.
  Rigidbody& rb = Ball({0, 50, 0}, 0.5f, 1.0f);
  rb.SetUseGravity(false);
  // The default of 0.05 would divide the spin by 1.001, an error of about 2e-4 that the angular
  // check below does not tolerate.
  rb.SetAngularDrag(0);
  Steps(1);
  ExpectNear(rb.inertiaTensor(), {0.1f, 0.1f, 0.1f}, 1e-5f, "inertia");
  // The point lies 1 m above the centre, outside the sphere: the lever arm counts, not whether the
  // point is on the body.
  rb.AddForceAtPosition({1, 0, 0}, {0, 51, 0});
  Steps(1);
  ExpectNear(rb.velocity(), {kDt, 0, 0}, 1e-6f, "linear");
  // torque (0,1,0) x (1,0,0) = (0,0,-1); w = torque / I * dt.
  ExpectNear(rb.angularVelocity(), {0, 0, -1.0f / 0.1f * kDt}, 1e-5f, "angular");
  // Taken from the current centre because the step has already moved the body a little along x.
  const Vector3 top = rb.worldCenterOfMass() + Vector3(0, 1, 0);
  ExpectNear(rb.GetPointVelocity(top), rb.velocity() + Cross(rb.angularVelocity(), Vector3(0, 1, 0)), 1e-5f,
             "point");
  // The spin of -0.2 about z, crossed with the 1 m arm upwards, adds 0.2 along x to the 0.02 of
  // the centre.
  ExpectNear(rb.GetPointVelocity(top), {kDt + 0.2f, 0, 0}, 1e-5f, "point value");
}

struct ExplosionCase {
  const char* name;
  bool collider;
  float distance;  // from the centre to the body's closest point (its surface, or its centre of mass)
  float upwards;
  float expectedScale;  // of the force
  Vector3 expectedDirection;
};

class ExplosionTest : public PhysicsTest, public ::testing::WithParamInterface<ExplosionCase> {};

// The expected scale is 1 - distance / radius, held at 0 beyond the radius. The distance runs to
// the closest point of the collider, or to the centre of mass when there is none.
TEST_P(ExplosionTest, FallsOffLinearlyToTheRadiusAndNothingBeyond) {
  const ExplosionCase& c = GetParam();
  constexpr float kForce = 10, kRadius = 4, kMass = 2;
  Rigidbody* rb;
  if (c.collider) {
    rb = &Ball({0, 0, 0}, 0.5f, kMass);
  } else {
    auto& o = GameObject::Create("Bare");
    rb = &o.AddComponent<Rigidbody>();
    rb->SetMass(kMass);
  }
  rb->SetUseGravity(false);
  Steps(1);
  // The explosion sits on the -x side; the body's nearest point is (-0.5, 0, 0) with a collider.
  const float surface = c.collider ? 0.5f : 0.0f;
  // For HalfRadius this is x = -2.5: 2.5 m from the centre of mass but 2 m from the surface, so
  // measuring to the wrong point would give 0.375 instead of 0.5.
  const Vector3 centre{-(surface + c.distance), 0, 0};
  rb->AddExplosionForce(kForce, centre, kRadius, c.upwards, ForceMode::Impulse);
  // The impulse shows without a step. HalfRadius expects 10 * 0.5 / 2 = 2.5 m/s along x.
  ExpectNear(rb->velocity(), glm::normalize(c.expectedDirection) * (kForce * c.expectedScale / kMass), 1e-5f,
             c.name);
}

// In the upwards case the centre is lowered by 1 m for the direction only: from (-1.5, -1, 0) to
// the surface point (-0.5, 0, 0) is (1, 1, 0). The falloff still uses the true distance of 1 m,
// hence 0.75.
INSTANTIATE_TEST_SUITE_P(
    Falloff, ExplosionTest,
    // At the surface the push goes from the centre through the body's centre of mass.
    ::testing::Values(ExplosionCase{"AtTheSurface", true, 0.0f, 0, 1.0f, {1, 0, 0}},
                      ExplosionCase{"HalfRadius", true, 2.0f, 0, 0.5f, {1, 0, 0}},
                      ExplosionCase{"FullRadius", true, 4.0f, 0, 0.0f, {1, 0, 0}},
                      ExplosionCase{"BeyondRadius", true, 4.5f, 0, 0.0f, {1, 0, 0}},
                      ExplosionCase{"NoColliderUsesCentreOfMass", false, 2.0f, 0, 0.5f, {1, 0, 0}},
                      ExplosionCase{"UpwardsModifierTiltsTheDirection", true, 1.0f, 1.0f, 0.75f, {1, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, KinematicBodiesHaveNoVelocityAndRestartAtRest) {
  Rigidbody& rb = Ball({0, 20, 0});
  Steps(10);
  // Ten steps of free fall give about -1.96 m/s, so the zero read after the switch is a real
  // change.
  ASSERT_LT(rb.velocity().y, -1.0f);
  rb.SetIsKinematic(true);
  EXPECT_EQ(rb.velocity(), Vector3(0.0f));
  const Vector3 held = rb.transform().position();
  Steps(10);
  ExpectNear(rb.transform().position(), held, 1e-6f, "a kinematic body stays put");
  rb.AddForce({0, 1000, 0}, ForceMode::VelocityChange);
  EXPECT_EQ(rb.velocity(), Vector3(0.0f)) << "forces do not move kinematic bodies";

  // Moved by its pose, and the world sees it there.
  rb.transform().SetPosition({5, 3, 0});
  Steps(1);
  RaycastHit hit;
  // The sphere of radius 0.5 now sits at y = 3, so a ray from above meets its top at 3.5. A hit
  // there proves that the step took the transform's pose into the physics world.
  ASSERT_TRUE(Physics::Raycast({5, 10, 0}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);

  rb.SetIsKinematic(false);
  EXPECT_EQ(rb.velocity(), Vector3(0.0f));
  Steps(1);
  // Exactly one step of gravity, -0.1962 m/s: neither the old fall speed nor the push of 1000
  // given while kinematic may come back.
  ExpectNear(rb.velocity(), {0, kG * kDt, 0}, 1e-5f, "dynamic again, from rest");
}

TEST_F(PhysicsTest, KinematicPlatformCarriesAndTouchesDynamicBodies) {
  auto& platform = GameObject::Create(GameObjectDef{.name = "Platform", .localPosition = {0, 0, 0}});
  platform.AddComponent<BoxCollider>().SetSize({6, 1, 6});
  auto& body = platform.AddComponent<Rigidbody>();
  body.SetIsKinematic(true);
  auto& platformProbe = platform.AddComponent<Probe>();
  Rigidbody& ball = Ball({0, 3, 0});
  auto& ballProbe = ball.gameObject().AddComponent<Probe>();
  Steps(80);
  // The platform's top is at 0.5 and the ball's radius is 0.5, so it rests at 1. The 2 m fall
  // takes about 32 of the 80 steps, and the rest let it settle.
  EXPECT_NEAR(ball.transform().position().y, 1.0f, 0.03f) << "rests on the kinematic platform";
  EXPECT_EQ(ballProbe.Count("enter"), 1);
  EXPECT_EQ(platformProbe.Count("enter"), 1);
  EXPECT_EQ(platform.transform().position(), Vector3(0.0f)) << "a kinematic body is not pushed";
}

TEST_F(PhysicsTest, CollidersBelowABodyFormOneCompoundWithAVolumeWeightedCentre) {
  auto& root = GameObject::Create(GameObjectDef{.name = "Body", .localPosition = {0, 10, 0}});
  auto& rb = root.AddComponent<Rigidbody>();
  rb.SetUseGravity(false);
  auto& small = GameObject::Create(
      GameObjectDef{.name = "Small", .parent = &root.transform(), .localPosition = {-1, 0, 0}});
  auto& smallBox = small.AddComponent<BoxCollider>();  // volume 1
  auto& big = GameObject::Create(
      GameObjectDef{.name = "Big", .parent = &root.transform(), .localPosition = {1, 0, 0}});
  auto& bigBox = big.AddComponent<BoxCollider>();
  bigBox.SetSize({2, 2, 2});  // volume 8
  Steps(1);
  EXPECT_EQ(smallBox.attachedRigidbody(), &rb);
  EXPECT_EQ(bigBox.attachedRigidbody(), &rb);
  // The centre is the mean of the box centres weighted by volume: (1 * -1 + 8 * 1) / 9 = 7/9.
  ExpectNear(rb.centerOfMass(), {7.0f / 9.0f, 0, 0}, 1e-4f, "computed centre");
  ExpectNear(rb.worldCenterOfMass(), {7.0f / 9.0f, 10, 0}, 1e-4f, "world centre");

  // A centre set by hand replaces the computed one and is local to the body: 0.5 below the root at
  // y = 10 is 9.5 in the world.
  rb.SetCenterOfMass({0, -0.5f, 0});
  ExpectNear(rb.worldCenterOfMass(), {0, 9.5f, 0}, 1e-4f, "set centre");
  // A push at the set centre moves without turning.
  rb.AddForceAtPosition({0, 0, 50}, {0, 9.5f, 0}, ForceMode::Impulse);
  ExpectNear(rb.angularVelocity(), {0, 0, 0}, 1e-5f, "no spin");
  Steps(5);
  ExpectNear(root.transform().rotation() * Vector3(1, 0, 0), {1, 0, 0}, 1e-4f, "orientation kept");

  // Without the body the colliders are static where they are.
  rb.SetEnabled(false);
  EXPECT_EQ(smallBox.attachedRigidbody(), nullptr);
  // Placed from the big box's current transform, because the push has carried the whole compound
  // along z.
  Rigidbody& ball = Ball(big.transform().position() + Vector3(0, 3, 0), 0.25f);
  Steps(60);
  // Half the big box's height plus the ball's radius, 1 + 0.25. The ball can only rest there if
  // the colliders stayed in the world without their body.
  EXPECT_NEAR(ball.transform().position().y, big.transform().position().y + 1.25f, 0.03f);
}

TEST_F(PhysicsTest, ABodyBelowAnotherMovesOnItsOwn) {
  auto& parent = GameObject::Create(GameObjectDef{.name = "Hips", .localPosition = {0, 10, 0}});
  auto& child = GameObject::Create(
      GameObjectDef{.name = "Leg", .parent = &parent.transform(), .localPosition = {0, -2, 0}});
  // The child's body is registered first: the parent's pose is written after it every step.
  auto& leg = child.AddComponent<Rigidbody>();
  child.AddComponent<SphereCollider>();
  auto& hips = parent.AddComponent<Rigidbody>();
  parent.AddComponent<BoxCollider>();
  hips.SetUseGravity(false);
  hips.SetVelocity({5, 0, 0});
  Steps(10);
  ExpectNear(parent.transform().position(), {1, 10, 0}, 1e-4f, "hips");
  // Falls from rest under gravity only, not carried sideways by the hips.
  float v = 0, y = 8;
  // Velocity is updated before position, as the engine does it. Ten steps fall 0.2158 m this way;
  // the continuous formula gives 0.1962, which would miss the tolerance.
  for (int i = 0; i < 10; ++i) {
    v += kG * kDt;
    y += v * kDt;
  }
  ExpectNear(child.transform().position(), {0, y, 0}, 1e-4f, "leg");
  ExpectNear(leg.velocity(), {0, v, 0}, 1e-4f, "leg velocity");
}

TEST_F(PhysicsTest, SleepingAndWaking) {
  Rigidbody& rb = Ball({0, 0.5f, 0});
  Ground(0);
  Steps(2);
  rb.Sleep();
  EXPECT_TRUE(rb.IsSleeping());
  EXPECT_EQ(rb.velocity(), Vector3(0.0f));
  rb.WakeUp();
  EXPECT_FALSE(rb.IsSleeping());
  // Put to sleep again so that the push below has a sleeping body to wake.
  rb.Sleep();
  rb.AddForce({0, 5, 0}, ForceMode::VelocityChange);
  EXPECT_FALSE(rb.IsSleeping()) << "a push wakes the body";
  // Left alone on the ground it falls asleep by itself.
  Steps(200);
  EXPECT_TRUE(rb.IsSleeping());
}

// A kinematic body that is not moved falls asleep like a resting one, so what rests on it can sleep too;
// moving it (through its transform or MovePosition) wakes it and what it carries.
TEST_F(PhysicsTest, AKinematicBodyLeftAloneLetsWhatRestsOnItSleep) {
  // The deck's top is at y = 0 and the ball starts touching it, so there is no drop to settle
  // from.
  auto& deck = GameObject::Create(GameObjectDef{.name = "Deck", .localPosition = {0, -0.5f, 0}});
  deck.AddComponent<BoxCollider>().SetSize({6, 1, 6});
  auto& platform = deck.AddComponent<Rigidbody>();
  platform.SetIsKinematic(true);
  Rigidbody& ball = Ball({0, 0.5f, 0});
  Steps(300);
  EXPECT_TRUE(ball.IsSleeping()) << "kept awake by a platform that does not move";
  deck.transform().SetPosition({0, -0.45f, 0});
  Steps(1);
  EXPECT_FALSE(ball.IsSleeping()) << "the platform moved under it";
  Steps(300);
  // The second wake-up proves nothing unless the ball really went back to sleep, so the test stops
  // here if it did not.
  ASSERT_TRUE(ball.IsSleeping());
  platform.MovePosition({0.5f, -0.45f, 0});
  Steps(1);
  EXPECT_FALSE(ball.IsSleeping());
}

TEST_F(PhysicsTest, FreezeFlagsHoldAxes) {
  Rigidbody& rb = Ball({0, 10, 0});
  rb.SetConstraints(RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation);
  // The push has an upward part and acts 0.5 m above the centre, so without the flags the ball
  // would both rise and spin about z.
  rb.AddForceAtPosition({100, 100, 0}, {0, 10.5f, 0}, ForceMode::Impulse);
  Steps(5);
  // Gravity is still on, so this also shows that the frozen axis holds against it: five free steps
  // would drop the ball by about 0.06 m.
  EXPECT_NEAR(rb.transform().position().y, 10.0f, 1e-5f);
  EXPECT_GT(rb.transform().position().x, 0.1f);
  ExpectNear(rb.angularVelocity(), {0, 0, 0}, 1e-6f);
}

// A refused call leaves the earlier value in place and logs one error, so three bad calls give
// three. The mass of 3 differs from the kit's usual 1, so a reset to that would show as well.
TEST_F(PhysicsTest, BadSettingsAreRefusedWithAnError) {
  Rigidbody& rb = Ball({0, 10, 0}, 0.5f, 3.0f);
  rb.SetMass(0);
  rb.SetMass(-2);
  rb.SetDrag(-1);
  EXPECT_FLOAT_EQ(rb.mass(), 3.0f);
  EXPECT_FLOAT_EQ(rb.drag(), 0.0f);
  EXPECT_EQ(rt.console.Errors().size(), 3u);
  EXPECT_TRUE(rt.console.Contains("above 0 kg"));
}

}  // namespace
}  // namespace physics_test
