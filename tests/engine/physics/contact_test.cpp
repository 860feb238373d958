// Collision and trigger callbacks, layer rules and ignored pairs, and what enabling and activation do.
#include "PhysicsTestKit.h"

namespace physics_test {
namespace {

// Both sides get a probe that watches the ball's velocity in FixedUpdate, which runs before the
// step. By the time a callback arrives the impact has already changed the body's velocity, so this
// saved value is what the reported relative velocity has to be compared with.
TEST_F(PhysicsTest, CollisionEnterOncePerTouchWithThePreImpactRelativeVelocity) {
  Rigidbody& ball = Ball({0, 3, 0});
  auto& ballProbe = ball.gameObject().AddComponent<Probe>();
  ballProbe.watch = &ball;
  GameObject& ground = Ground(0);
  auto& groundProbe = ground.AddComponent<Probe>();
  groundProbe.watch = &ball;
  Steps(100);

  ASSERT_EQ(ballProbe.Count("enter"), 1);
  ASSERT_EQ(groundProbe.Count("enter"), 1);
  // Stay every step it touches, until it falls asleep on the ground (half a second at rest).
  EXPECT_GT(ballProbe.Count("stay"), 15);
  // Falling asleep ends the stay callbacks but is not a separation, so the exit count must still
  // be zero after it.
  EXPECT_TRUE(ball.IsSleeping());
  EXPECT_EQ(ballProbe.Count("exit"), 0);

  const Probe::Event& e = *ballProbe.First("enter");
  EXPECT_EQ(e.other, "Ground");
  EXPECT_EQ(e.collision.tag(), "Track");
  EXPECT_FALSE(e.collision.rigidbody) << "the ground is static";
  EXPECT_FLOAT_EQ(e.deltaTime, Time::fixedDeltaTime());
  // The other body's velocity minus this one's, as they were when the step began: the ball still falling.
  EXPECT_LT(e.lastFixedVelocity.y, -5.0f);
  // The ground doesn't move, so the result is zero minus the ball's velocity. A ball falling at
  // -6, for example, gets a relative velocity of +6 in y.
  ExpectNear(e.collision.relativeVelocity, Vector3(0.0f) - e.lastFixedVelocity, 1e-5f, "relative velocity");
  // Asserted, not merely expected, because the next line reads the first contact.
  ASSERT_GE(e.collision.contactCount, 1);
  const ContactPoint& p = e.collision.GetContact(0);
  // The normal points towards the object that receives the callback: up for the ball and, below,
  // down for the ground.
  ExpectNear(p.normal, {0, 1, 0}, 1e-3f, "normal towards the ball");
  EXPECT_NEAR(p.point.y, 0.0f, 0.1f);
  EXPECT_EQ(p.thisCollider->gameObject().name(), "Ball");
  EXPECT_EQ(p.otherCollider->gameObject().name(), "Ground");

  const Probe::Event& g = *groundProbe.First("enter");
  EXPECT_EQ(g.other, "Ball");
  // Here the other side has a body, so the reference is set; in the ball's report it was empty
  // because the ground has none.
  EXPECT_EQ(g.collision.rigidbody.Get(), &ball);
  // Seen from the ground, the other body is the ball and its own velocity is zero, so the sign is
  // the opposite of the ball's report.
  ExpectNear(g.collision.relativeVelocity, e.lastFixedVelocity, 1e-5f, "seen from the ground");
  ExpectNear(g.collision.GetContact(0).normal, {0, -1, 0}, 1e-3f, "normal towards the ground");

  // Lifted off: one exit; dropped again: a second enter.
  ball.SetPosition({0, 3, 0});
  // Moving the ball doesn't count as stopping it, so the velocity is cleared explicitly and the
  // second drop starts from rest. The ball was asleep before these calls, so the second landing
  // also shows that it takes part in the simulation again.
  ball.SetVelocity({0, 0, 0});
  Steps(2);
  EXPECT_EQ(ballProbe.Count("exit"), 1);
  EXPECT_EQ(groundProbe.Count("exit"), 1);
  Steps(60);
  EXPECT_EQ(ballProbe.Count("enter"), 2);
  EXPECT_EQ(ballProbe.Count("exit"), 1);
}

// A collider on a child without a body of its own acts for the body above it. The touch is
// reported to the object with the body and to the object with the collider, but not to a sibling
// that has neither.
TEST_F(PhysicsTest, CollisionsReachTheBodyObjectAndTheChildColliderObject) {
  auto& root = GameObject::Create(GameObjectDef{.name = "Car", .localPosition = {0, 2, 0}});
  root.AddComponent<Rigidbody>();
  auto& rootProbe = root.AddComponent<Probe>();
  auto& child = GameObject::Create(GameObjectDef{.name = "Bumper", .parent = &root.transform()});
  auto& bumper = child.AddComponent<BoxCollider>();
  auto& childProbe = child.AddComponent<Probe>();
  auto& other = GameObject::Create(
      GameObjectDef{.name = "Other", .parent = &root.transform(), .localPosition = {3, 0, 0}});
  auto& otherProbe = other.AddComponent<Probe>();  // no collider: hears nothing
  Ground(0);
  Steps(60);
  EXPECT_EQ(rootProbe.Count("enter"), 1);
  EXPECT_EQ(childProbe.Count("enter"), 1);
  EXPECT_EQ(otherProbe.events.size(), 0u);
  // Even in the report given to the root, thisCollider names the child's collider that was really
  // touched, so a handler on the body can tell its parts apart.
  EXPECT_EQ(rootProbe.First("enter")->collision.GetContact(0).thisCollider.Get(), &bumper);
}

// Deactivates another object as soon as it hears of a collision.
class Deactivator : public Component {
 public:
  // Not owned. When left null the component does nothing.
  GameObject* target = nullptr;
  void OnCollisionEnter(const Collision&) override {
    if (target) target->SetActive(false);
  }
};

// Covers a change made in the middle of delivery: the ball's callback deactivates the ground
// before the ground's own callback for the same touch is due. Whether an object is active
// therefore has to be checked at the moment of each call, not when the touch was found.
TEST_F(PhysicsTest, InactiveObjectsHearNothing) {
  Rigidbody& ball = Ball({0, 1.5f, 0});  // registered first: its side is told first
  GameObject& ground = Ground(0);
  auto& groundProbe = ground.AddComponent<Probe>();
  ball.gameObject().AddComponent<Deactivator>().target = &ground;
  // Long enough for the ball to land, trigger the deactivation and then drop below the ground's
  // top face at y = 0.
  Steps(40);
  EXPECT_FALSE(ground.activeSelf());
  EXPECT_EQ(groundProbe.events.size(), 0u);
  EXPECT_LT(ball.transform().position().y, 0.0f) << "the deactivated ground left the world";
}

// One row of the rule table. The flags combine freely, and fallsThrough is the expected outcome,
// not an input.
struct RuleCase {
  const char* name;
  bool ignoreLayers;       // the ball's and the ground's layers do not collide
  bool ignorePair;         // IgnoreCollision(ball, ground)
  bool undoPair;           // ... and then IgnoreCollision(ball, ground, false)
  bool ballIsChild;        // the ball's collider is a child of its body
  bool ignoreWhenResting;  // the rule is set after the ball came to rest
  bool fallsThrough;
};

class CollisionRuleTest : public PhysicsTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(CollisionRuleTest, LayerTableAndIgnoredPairsDecideWhatTouches) {
  const RuleCase& c = GetParam();
  // Two layers of their own, apart from the default 0, so that the layer rule concerns just the
  // ball and the ground.
  constexpr int kBallLayer = 12, kGroundLayer = 13;
  GameObject& ground = Ground(0, kGroundLayer);
  auto& groundCollider = *ground.GetComponent<BoxCollider>();
  auto& root =
      GameObject::Create(GameObjectDef{.name = "Ball", .layer = kBallLayer, .localPosition = {0, 2, 0}});
  root.AddComponent<Rigidbody>();
  // The collider goes either on a child of the body or on the body's own object. The child carries
  // the ball's layer itself, because the layer rule must hold for the object that has the
  // collider.
  GameObject& holder = c.ballIsChild ? GameObject::Create(GameObjectDef{
                                           .name = "Shell", .layer = kBallLayer, .parent = &root.transform()})
                                     : root;
  auto& ballCollider = holder.AddComponent<SphereCollider>();
  auto& probe = root.AddComponent<Probe>();

  // The rules are applied in this order because undoing a pair means something only after the pair
  // was ignored. They run before the first step, or after the ball has landed, depending on the
  // case.
  auto apply = [&] {
    if (c.ignoreLayers) Physics::IgnoreLayerCollision(kBallLayer, kGroundLayer);
    if (c.ignorePair) Physics::IgnoreCollision(ballCollider, groundCollider);
    if (c.undoPair) Physics::IgnoreCollision(ballCollider, groundCollider, false);
  };
  if (c.ignoreWhenResting) {
    Steps(60);
    // Proves that the ball really rests on the ground (centre one radius above y = 0) before the
    // rule changes. Otherwise falling through would say nothing about contacts that already exist.
    ASSERT_NEAR(root.transform().position().y, 0.5f, 0.03f);
  }
  apply();
  // The query answers for the pair rule alone: in the cases that ignore just the layers it must
  // still return false, although the two don't collide.
  EXPECT_EQ(Physics::GetIgnoreCollision(ballCollider, groundCollider), c.ignorePair && !c.undoPair);
  Steps(60);
  if (c.fallsThrough) {
    // The ground box is 1 m thick and spans y = -1 to 0, so a centre below -1 has passed its
    // bottom face and isn't merely sunk into it.
    EXPECT_LT(root.transform().position().y, -1.0f);
  } else {
    EXPECT_NEAR(root.transform().position().y, 0.5f, 0.03f);
    EXPECT_EQ(probe.Count("enter"), 1);
  }
}

// The values follow the order of RuleCase's fields, with the expected result last.
// PairIgnoredThenRestored sets both ignorePair and undoPair, so the ball must land; the last row
// also puts the collider on a child. The names become part of the test names, so GoogleTest needs
// them unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollisionRuleTest,
    ::testing::Values(RuleCase{"Default", false, false, false, false, false, false},
                      RuleCase{"LayersIgnored", true, false, false, false, false, true},
                      RuleCase{"PairIgnored", false, true, false, false, false, true},
                      RuleCase{"PairIgnoredThenRestored", false, true, true, false, false, false},
                      RuleCase{"ChildColliderLayersIgnored", true, false, false, true, false, true},
                      RuleCase{"ChildColliderPairIgnored", false, true, false, true, false, true},
                      RuleCase{"PairIgnoredWhileResting", false, true, false, false, true, true},
                      RuleCase{"LayersIgnoredWhileResting", true, false, false, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct PresenceCase {
  const char* name;
  int action;  // 0 nothing, 1 disable the ground collider, 2 deactivate the ground, 3 disable then enable
               // again
  bool fallsThrough;
};

class PresenceTest : public PhysicsTest, public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(PresenceTest, EnablingAndActivationPutCollidersInAndOutOfTheWorld) {
  const PresenceCase& c = GetParam();
  GameObject& ground = Ground(0);
  Rigidbody& ball = Ball({0, 2, 0});
  // One step with both objects present, so the change below acts on colliders already in the world
  // while the ball is still in the air.
  Steps(1);
  auto& collider = *ground.GetComponent<BoxCollider>();
  switch (c.action) {
    case 1:
      collider.SetEnabled(false);
      break;
    case 2:
      ground.SetActive(false);
      break;
    case 3:
      collider.SetEnabled(false);
      // A step passes without the collider, so that it really leaves the world and has to be added
      // again, instead of the two calls cancelling out. The ball has barely begun to fall and
      // still lands on top.
      Steps(1);
      collider.SetEnabled(true);
      break;
    default:
      break;
  }
  Steps(60);
  if (c.fallsThrough)
    EXPECT_LT(ball.transform().position().y, -1.0f);
  else
    EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.03f);
}

INSTANTIATE_TEST_SUITE_P(Cases, PresenceTest,
                         ::testing::Values(PresenceCase{"Present", 0, false},
                                           PresenceCase{"ColliderDisabled", 1, true},
                                           PresenceCase{"ObjectDeactivated", 2, true},
                                           PresenceCase{"DisabledAndEnabledAgain", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// How the object passes through the volume: moved by physics, carried with a kinematic body, or
// carried as a bare collider without a Rigidbody.
enum class Mover { Dynamic, Kinematic, Static };

class TriggerTest : public PhysicsTest, public ::testing::WithParamInterface<Mover> {};

TEST_P(TriggerTest, EnterOncePerEntryWhenEitherSideHasABody) {
  const Mover mover = GetParam();
  auto& volume = GameObject::Create(GameObjectDef{.name = "Volume", .localPosition = {0, 2, 0}});
  volume.AddComponent<BoxCollider>().SetSize({4, 2, 4});
  volume.GetComponent<BoxCollider>()->SetIsTrigger(true);
  auto& volumeProbe = volume.AddComponent<Probe>();

  auto& thing = GameObject::Create(GameObjectDef{.name = "Thing", .localPosition = {0, 6, 0}});
  thing.AddComponent<SphereCollider>();
  auto& thingProbe = thing.AddComponent<Probe>();
  Rigidbody* rb = nullptr;
  if (mover != Mover::Static) {
    rb = &thing.AddComponent<Rigidbody>();
    rb->SetIsKinematic(mover == Mover::Kinematic);
  }
  // Passes down through the volume twice; the dynamic one falls, the others are carried.
  auto pass = [&] {
    // The volume spans y = 1 to 3, so starting each pass at 6 puts the object outside again and
    // makes the second pass a new entry. A carried object moves 50 x 0.2 = 10 m down, from 6 to
    // -4, and so leaves at the bottom.
    thing.transform().SetPosition({0, 6, 0});
    // Set afresh in each pass, so that the dynamic body doesn't bring the speed of its previous
    // fall into the second one.
    if (rb) rb->SetVelocity({0, -6, 0});
    for (int i = 0; i < 50; ++i) {
      if (mover != Mover::Dynamic) thing.transform().Translate({0, -0.2f, 0}, true);
      Steps(1);
    }
  };
  pass();
  pass();

  // Two passes give two entries and two exits on both sides. With no body on either side, the
  // overlap isn't reported at all.
  const int expected = mover == Mover::Static ? 0 : 2;
  EXPECT_EQ(volumeProbe.Count("trigger-enter"), expected);
  EXPECT_EQ(volumeProbe.Count("trigger-exit"), expected);
  EXPECT_EQ(thingProbe.Count("trigger-enter"), expected);
  EXPECT_EQ(thingProbe.Count("trigger-exit"), expected);
  EXPECT_EQ(volumeProbe.Count("enter") + thingProbe.Count("enter"), 0) << "a trigger is never touched";
  if (expected > 0) {
    EXPECT_EQ(volumeProbe.First("trigger-enter")->other, "Thing");
    EXPECT_EQ(thingProbe.First("trigger-enter")->other, "Volume");
    EXPECT_FLOAT_EQ(volumeProbe.First("trigger-enter")->deltaTime, Time::fixedDeltaTime());
  }
}

INSTANTIATE_TEST_SUITE_P(Movers, TriggerTest,
                         ::testing::Values(Mover::Dynamic, Mover::Kinematic, Mover::Static),
                         [](const auto& info) {
                           return std::string(info.param == Mover::Dynamic     ? "Dynamic"
                                              : info.param == Mover::Kinematic ? "Kinematic"
                                                                               : "Static");
                         });

TEST_F(PhysicsTest, TriggerOnABodyMovesWithItAndIgnoresItsOwnColliders) {
  auto& car = GameObject::Create(GameObjectDef{.name = "Car", .localPosition = {0, 0.5f, -10}});
  car.AddComponent<BoxCollider>();
  auto& rb = car.AddComponent<Rigidbody>();
  // There is no ground in this scene; without gravity the car keeps its height and passes the post
  // in a straight line.
  rb.SetUseGravity(false);
  auto& sensor = GameObject::Create(GameObjectDef{.name = "Sensor", .parent = &car.transform()});
  auto& sensorBox = sensor.AddComponent<BoxCollider>();
  sensorBox.SetSize({3, 3, 3});
  sensorBox.SetIsTrigger(true);
  auto& sensorProbe = sensor.AddComponent<Probe>();
  auto& post = GameObject::Create(GameObjectDef{.name = "Post", .localPosition = {4, 0.5f, 0}});
  post.AddComponent<BoxCollider>();
  rb.SetVelocity({0, 0, 10});
  Steps(200);  // 20 m along z: the sensor sweeps past the post, 4 m to the side
  // The sensor also encloses the car's own box the whole time, so a count of zero shows that
  // colliders of the same body don't set it off.
  EXPECT_EQ(sensorProbe.Count("trigger-enter"), 0) << "the post is out of reach";
  // The box size of 3 times the scale of 3 gives 9 m, so the sensor reaches 4.5 m to each side and
  // now covers the post's centre at x = 4. The change is made on a live collider, so its shape in
  // the world has to follow the transform.
  sensor.transform().SetLocalScale({3, 1, 1});  // now 9 m wide
  // Only the position is reset. The velocity set earlier still carries the car, which repeats the
  // same run with the wider sensor.
  rb.SetPosition({0, 0.5f, -10});
  Steps(200);
  EXPECT_EQ(sensorProbe.Count("trigger-enter"), 1);
  EXPECT_EQ(sensorProbe.Count("trigger-exit"), 1);
  EXPECT_EQ(sensorProbe.First("trigger-enter")->other, "Post");
}

}  // namespace
}  // namespace physics_test
