// Things the cars knock over: ragdoll figures, props of loose pieces, destructible props that may repair
// the player's car, push pads and the nearest-transform helper.
#include "DamageTestScene.h"

#include "engine/physics/Joint.h"
#include "engine/physics/MeshCollider.h"
#include "game/vehicle/AddForce.h"
#include "game/vehicle/Destroyable.h"
#include "game/vehicle/ExtensionMethods.h"
#include "game/vehicle/RBActivator.h"
#include "game/vehicle/RagdollActivator.h"
#include "game/vehicle/RagdollCtrl.h"

namespace game_test {
namespace {

using REDudazuzOridare::Destroyable;
using REDudazuzOridare::RBActivator;

class Props : public GameTest {
 protected:
  static engine::GameObject& Place(const char* templatePath, const Vector3& position) {
    std::string error;
    engine::TemplateRef t = engine::AssetDatabase::LoadTemplate(templatePath, error);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return a reference.
    EXPECT_TRUE(error.empty()) << error;
    return engine::Instantiate(*t.Get(), position, engine::kQuaternionIdentity);
  }
  // A body with a box on a layer and with a tag, as a car looks to a trigger.
  static engine::BoxCollider& Mover(const std::string& tag, const Vector3& position,
                                    const char* layer = "Vehicle") {
    auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = tag + " mover",
                                                               .tag = tag,
                                                               .layer = engine::Layers::NameToLayer(layer),
                                                               .localPosition = position});
    auto& body = o.AddComponent<engine::Rigidbody>();
    // The stack test has no ground, so with gravity the car would sink while it is still on its
    // way.
    body.SetUseGravity(false);
    // The push pad test divides its impulse by this same 1000 to get the expected velocity.
    body.SetMass(1000);
    auto& box = o.AddComponent<engine::BoxCollider>();
    box.SetSize({1.8f, 1, 4});
    return box;
  }
  // Comparing two of these lists shows whether a prop kept the same bodies in the same order,
  // which a count alone would not.
  static std::vector<engine::Handle> BodiesOf(const RBActivator& prop) {
    std::vector<engine::Handle> out;
    for (const auto& rb : prop.parts_RB) out.push_back(rb.GetHandle());
    return out;
  }
};

TEST_F(Props, ACarScattersTheStackAndARestoreReusesTheSameBodies) {
  engine::GameObject& stack = Place("templates/crate_stack", {0, 0, 0});
  auto* prop = stack.GetComponent<RBActivator>();
  ASSERT_NE(prop, nullptr);
  ASSERT_EQ(prop->parts.size(), 6u);
  ASSERT_EQ(prop->init_partsPos.size(), 6u);
  auto& car = Mover("Player", {0, 0.5f, -8});
  // The box is 4 long, so its front starts at z = -6 and, unless something slows it, reaches the
  // origin after 0.6 s, inside the one-second run.
  car.attachedRigidbody()->SetVelocity({0, 0, 10});
  rt().RunSeconds(1);
  ASSERT_TRUE(prop->inUse) << "the car entered the volume";
  ASSERT_TRUE(prop->RBAdded);
  const auto bodies = BodiesOf(*prop);
  ASSERT_EQ(bodies.size(), 6u);
  // Keeps the largest displacement, so one piece that travels far enough is sufficient.
  float moved = 0;
  for (std::size_t i = 0; i < prop->parts.size(); ++i) {
    engine::Transform& piece = *prop->parts[i].Get();
    EXPECT_TRUE(piece.gameObject().GetComponent<engine::MeshCollider>()->convex());
    EXPECT_FALSE(piece.gameObject().GetComponent<engine::Rigidbody>()->isKinematic());
    moved = std::max(moved, engine::Distance(piece.localPosition(), prop->init_partsPos[i]));
  }
  EXPECT_GT(moved, 0.5f) << "the pieces fall and scatter";

  // A second car in the hit prop changes nothing.
  auto& bot = Mover("Bot", {20, 0, 0});
  // The prop is still in use from the first car, so this hit must leave its list of bodies alone.
  prop->OnTriggerEnter(bot);
  EXPECT_EQ(BodiesOf(*prop), bodies);

  prop->Restore();
  EXPECT_FALSE(prop->inUse);
  for (std::size_t i = 0; i < prop->parts.size(); ++i) {
    engine::Transform& piece = *prop->parts[i].Get();
    EXPECT_EQ(piece.localPosition(), prop->init_partsPos[i]);
    // Positions must match exactly, while rotations get a small tolerance.
    EXPECT_LT(engine::Angle(piece.localRotation(), prop->init_partsRot[i]), 0.01f);
    EXPECT_TRUE(piece.gameObject().GetComponent<engine::Rigidbody>()->isKinematic());
  }
  // Simulates after the restore, since a piece left dynamic could drift off its pose here.
  rt().RunSeconds(0.5);
  EXPECT_EQ(prop->parts[5]->localPosition(), prop->init_partsPos[5]) << "kinematic pieces stay put";

  prop->OnTriggerEnter(bot);
  EXPECT_TRUE(prop->inUse);
  EXPECT_EQ(BodiesOf(*prop), bodies) << "the same bodies, made dynamic again";
  for (const auto& part : prop->parts) {
    // Exactly one body on each piece shows that the second hit reused the body from the first
    // instead of adding another.
    EXPECT_EQ(part->gameObject().GetComponents<engine::Rigidbody>().size(), 1u);
    EXPECT_FALSE(part->gameObject().GetComponent<engine::Rigidbody>()->isKinematic());
  }
  EXPECT_FALSE(rt().console.HasErrors()) << testing::PrintToString(rt().console.Errors());
}

TEST_F(Props, OnlyCarsSetOffAnEnabledProp) {
  engine::GameObject& stack = Place("templates/crate_stack", {0, 0, 0});
  auto* prop = stack.GetComponent<RBActivator>();
  // The rock sits on the same Vehicle layer as a car, so its tag is what sets it apart.
  auto& rock = Mover("Obstacle", {30, 0, 0});
  prop->OnTriggerEnter(rock);
  EXPECT_FALSE(prop->inUse);
  prop->isEnabled = false;
  // This mover has an accepted tag, so the prop's disabled state is what must stop it.
  auto& car = Mover("Player", {40, 0, 0});
  prop->OnTriggerEnter(car);
  EXPECT_FALSE(prop->inUse);
  // The bodies are made on the first accepted hit, so a prop that refused both movers still has
  // none.
  EXPECT_TRUE(prop->parts_RB.empty());
}

TEST_F(Props, APropWithoutPiecesGetsABodyAndABoxOfItsOwn) {
  auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = "Barrel", .localPosition = {3, 0, 4}});
  // The three vertices span -1 to 1 in x, 0 to 2 in y and -1 to 1 in z. The fitted box is
  // therefore 2 on each side with its centre at (0, 1, 0).
  o.AddComponent<engine::MeshFilter>().SetSharedMesh(MeshOf("barrel", {{-1, 0, -1}, {1, 2, -1}, {1, 0, 1}}));
  auto& prop = o.AddComponent<RBActivator>();  // no pose recorded: restores to the parent's origin
  auto& car = Mover("Player", {40, 0, 0});
  prop.OnTriggerEnter(car);
  auto* box = o.GetComponent<engine::BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), Vector3(2, 2, 2));
  EXPECT_EQ(box->center(), Vector3(0, 1, 0));
  // Although the prop has no pieces, its own body is listed, which is how Restore finds it and
  // makes it kinematic.
  ASSERT_EQ(prop.parts_RB.size(), 1u);
  EXPECT_EQ(prop.parts_RB[0].Get(), o.GetComponent<engine::Rigidbody>());
  prop.Restore();
  EXPECT_EQ(o.transform().localPosition(), Vector3(0, 0, 0));
  EXPECT_EQ(o.transform().localRotation(), engine::kQuaternionIdentity);
  EXPECT_TRUE(prop.parts_RB[0]->isKinematic());
}

// Supplies what a hit on a destroyable prop reaches: the sound call, the HUD's hit points and the
// level's player car. The car stands at x = 50, away from props placed at the origin.
class DestroyableProps : public Props {
 protected:
  void SetUp() override {
    audio_ = &engine::GameObject::Create("Audio").AddComponent<RecordingAudio>();
    hud_ = &engine::GameObject::Create("HUD").AddComponent<RecordingHud>();
    player_ = MakeBareCar({50, 0, 0}, 0, true);
    player_.object->SetTag("Player");
    // Created inactive so that playerVehicle is already set when activation makes this the level
    // instance.
    auto& levelObject =
        engine::GameObject::Create(engine::GameObjectDef{.name = "LevelManager", .active = false});
    level_ = &levelObject.AddComponent<game::LevelManager>();
    level_->playerVehicle = player_.car;
    levelObject.SetActive(true);  // the instance; its start is never reached in these tests
  }
  RecordingAudio* audio_ = nullptr;
  RecordingHud* hud_ = nullptr;
  BareCar player_;
  game::LevelManager* level_ = nullptr;
};

TEST_F(DestroyableProps, OnlyThePlayerIsRepairedButEveryCarScattersItAndHearsIt) {
  engine::GameObject& crate = Place("templates/repair_crate", {0, 0, 0});
  auto* prop = crate.GetComponent<Destroyable>();
  ASSERT_NE(prop, nullptr);
  // Starts below full, so a repair shows up as a change to 100 and a wrong repair by the bot would
  // be noticed.
  player_.car->hp = 40;
  auto& bot = Mover("Bot", {20, 0, 0});
  prop->OnTriggerEnter(bot);
  EXPECT_EQ(player_.car->hp, 40) << "a bot repairs nothing";
  ASSERT_EQ(audio_->calls.size(), 1u);
  EXPECT_EQ(audio_->calls[0].sound, game::Sound::crashSmall);
  EXPECT_FLOAT_EQ(audio_->calls[0].volume, 0.8f);
  EXPECT_FALSE(audio_->calls[0].ignorePause);
  EXPECT_TRUE(prop->inUse);

  // The bot's hit left the prop in use, so it has to be restored before the player's hit can
  // count.
  prop->Restore();
  // The box goes on the level's own car instead of a Mover, so the object that hits the prop is
  // also the one whose hit points are checked.
  auto& playerBox = player_.object->AddComponent<engine::BoxCollider>();
  prop->OnTriggerEnter(playerBox);
  EXPECT_EQ(player_.car->hp, 100);
  EXPECT_EQ(hud_->hp.back(), 100);
  EXPECT_TRUE(rt().console.Contains("AR: Reset Player HP"));
  // One call came from the bot and one from the player, so the repairing hit makes its sound as
  // well.
  EXPECT_EQ(audio_->calls.size(), 2u);
}

TEST_F(DestroyableProps, ItHidesAfterItsTimeUnlessRestoredFirst) {
  engine::GameObject& cactus = Place("templates/destroyable_cactus", {0, 0, 0});
  auto* prop = cactus.GetComponent<Destroyable>();
  auto& car = Mover("Player", {20, 0, 0});
  rt().Frames(1);
  prop->OnTriggerEnter(car);
  EXPECT_EQ(audio_->calls.at(0).sound, game::Sound::crashCactus);
  // The two runs bracket the delay: at 1.9 s the prop must still show, and at 2.1 s it must be
  // gone.
  rt().RunSeconds(1.9);
  EXPECT_TRUE(cactus.activeSelf());
  rt().RunSeconds(0.2);
  EXPECT_FALSE(cactus.activeSelf()) << "hidden 2 seconds after the hit";

  prop->isEnabled = false;  // as its area leaves it
  prop->Restore();
  EXPECT_TRUE(cactus.activeSelf());
  EXPECT_TRUE(prop->isEnabled);
  prop->OnTriggerEnter(car);
  // The second hide is due 2 s after this hit. Restoring at 1 s and running 3 s more goes well
  // past that moment, so a hide that was still pending would show.
  rt().RunSeconds(1);
  prop->Restore();  // before the hide is due
  rt().RunSeconds(3);
  EXPECT_TRUE(cactus.activeSelf()) << "the pending hide was cancelled";
  EXPECT_FALSE(prop->inUse);
}

TEST_F(Props, ARagdollGoesLimpOnceForBodiesOnItsLayers) {
  engine::GameObject& figure = Place("templates/ragdoll_figure", {0, 0, 0});
  auto* ragdoll = figure.GetComponentInChildren<REDudazuzOridare::RagdollCtrl>();
  auto* trigger = figure.GetComponentInChildren<REDudazuzOridare::RagdollActivator>();
  ASSERT_TRUE(ragdoll && trigger);
  ASSERT_EQ(ragdoll->elements.size(), 7u);
  for (auto& e : ragdoll->elements) EXPECT_TRUE(e->isKinematic());

  // Tagged like a car but on the Default layer: the ragdoll trigger filters by layer, where the
  // crate stack goes by tag.
  auto& wrongLayer = Mover("Bot", {20, 0, 0}, "Default");
  trigger->OnTriggerEnter(wrongLayer);
  // The opposite case, with the right layer but no rigidbody and so no velocity to pass on.
  auto& noBody = engine::GameObject::Create(
      engine::GameObjectDef{.name = "Static", .layer = engine::Layers::NameToLayer("Vehicle")});
  trigger->OnTriggerEnter(noBody.AddComponent<engine::BoxCollider>());
  EXPECT_FALSE(trigger->isActivated);
  EXPECT_TRUE(ragdoll->elements[0]->isKinematic());

  auto& car = Mover("Player", {30, 0, 0});
  car.attachedRigidbody()->SetVelocity({0, 0, 10});
  trigger->OnTriggerEnter(car);
  EXPECT_TRUE(trigger->isActivated);
  for (auto& e : ragdoll->elements) EXPECT_FALSE(e->isKinematic());
  engine::Rigidbody& first = *ragdoll->elements[0].Get();
  const Vector3 thrown = first.velocity();
  // The block's speed is the car's speed times 5.5, divided by the block's own mass. A block of
  // mass 5 would leave at 10 * 5.5 / 5 = 11. No step runs before the reading, so gravity has not
  // changed it yet.
  EXPECT_NEAR(thrown.z, 10 * 5.5f / first.mass(), 1e-3f);
  // A repeated throw would add to or replace the velocity, so the value has to stay exactly equal.
  trigger->OnTriggerEnter(car);
  EXPECT_EQ(first.velocity(), thrown) << "only once";
}

TEST_F(Props, ACarDrivingIntoAFigureKnocksItOverAsOneJointedBody) {
  auto& ground = engine::GameObject::Create(engine::GameObjectDef{.name = "Ground", .localPosition = {0, -0.5f, 0}});
  // The box is 1 high and centred at y = -0.5, which puts its top at y = 0, where the figure is
  // placed.
  ground.AddComponent<engine::BoxCollider>().SetSize({100, 1, 100});
  engine::GameObject& figure = Place("templates/ragdoll_figure", {0, 0, 0});
  auto* ragdoll = figure.GetComponentInChildren<REDudazuzOridare::RagdollCtrl>();
  ASSERT_NE(ragdoll, nullptr);
  const std::vector<engine::Joint*> joints = figure.GetComponentsInChildren<engine::Joint>(true);
  ASSERT_EQ(joints.size(), 6u) << "neck, shoulders, waist and hips";
  rt().Frames(2);
  // Where each limb's anchor sits on the block it hangs from, at rest.
  std::vector<Vector3> restOnParent;
  // Each joint's anchor is stored in the local space of its parent block. After the fall the
  // parent's new pose turns that point back into the place where the anchor should be, and the
  // distance between the two is how far the joint has come apart.
  for (engine::Joint* j : joints) {
    EXPECT_TRUE(j->IsConnected()) << j->gameObject().name();
    ASSERT_NE(j->connectedBody.Get(), nullptr);
    restOnParent.push_back(
        j->connectedBody->transform().InverseTransformPoint(j->transform().TransformPoint(j->anchor)));
  }

  // The car drives through the trigger volume and into the figure.
  engine::Rigidbody& car = *Mover("Player", {0, 1, -8}).attachedRigidbody();
  car.SetVelocity({0, 0, 10});
  rt().RunSeconds(3);
  auto* trigger = figure.GetComponentInChildren<REDudazuzOridare::RagdollActivator>();
  EXPECT_TRUE(trigger->isActivated);
  float widestGap = 0, tilt = 0;
  for (std::size_t i = 0; i < joints.size(); ++i) {
    engine::Joint* j = joints[i];
    EXPECT_TRUE(j->IsConnected()) << j->gameObject().name();
    engine::Rigidbody* parent = j->connectedBody.Get();
    EXPECT_FALSE(parent->isKinematic());
    // The gap is taken as the worst over the six joints, so a single torn limb fails the test. The
    // tilt is also a maximum, so one limb leaning past 45 degrees is enough.
    widestGap = std::max(widestGap, engine::Distance(j->transform().TransformPoint(j->anchor),
                                                     parent->transform().TransformPoint(restOnParent[i])));
    tilt = std::max(tilt, engine::Angle(j->transform().up(), Vector3{0, 1, 0}));
  }
  EXPECT_LT(widestGap, 0.08f) << "every limb still hangs from its block";
  EXPECT_GT(tilt, 45) << "the figure went limp and fell";
  EXPECT_GT(engine::Distance(ragdoll->elements[0]->transform().position(), Vector3{0, 0.95f, 0}), 1)
      << "knocked away";
  EXPECT_FALSE(rt().console.HasErrors()) << rt().console.Errors().front();
}

TEST_F(Props, APushPadThrowsThePlayerUpAndAwayFromItsGoal) {
  engine::GameObject& pad = Place("templates/push_pad", {0, 0, 0});
  auto* push = pad.GetComponent<REDudazuzOridare::AddForce>();
  ASSERT_NE(push, nullptr);
  const Vector3 goal = push->goal->position();
  auto& car = Mover("Player", {1, 0.5f, 0});
  auto& bot = Mover("Bot", {-1, 0.5f, 0});
  push->OnTriggerEnter(car);
  push->OnTriggerEnter(bot);
  // The push is the full offset from the goal to the car, not a unit direction, plus forceUp on
  // the y axis. With a goal at (0, 0, 5) and forceUp 3000 it would be (1, 3000.5, -5), a velocity
  // of about (0.001, 3, -0.005) for a mass of 1000.
  const Vector3 impulse = (Vector3(1, 0.5f, 0) - goal) + Vector3(0, push->forceUp, 0);
  EXPECT_NEAR(engine::Distance(car.attachedRigidbody()->velocity(), impulse / 1000.0f), 0, 1e-4f);
  // The bot has no gravity and no step has run, so exact zero is the right comparison.
  EXPECT_EQ(bot.attachedRigidbody()->velocity(), engine::kVectorZero);
}

TEST(ExtensionMethodsTest, GetClosestTakesTheFirstOfTheNearest) {
  test_support::TestRuntime rt;
  auto make = [](Vector3 p) {
    return &engine::GameObject::Create(engine::GameObjectDef{.localPosition = p}).transform();
  };
  engine::Transform* from = make({0, 0, 0});
  engine::Transform* far = make({5, 0, 0});
  engine::Transform* nearA = make({0, 2, 0});
  engine::Transform* nearB = make({0, 0, -2});
  // The distances from the origin are 5, 2 and 2. The tie goes to nearA because it comes earlier
  // in the list, so a search that let later equals win would return nearB.
  const std::vector<engine::Transform*> list{far, nearA, nearB};
  EXPECT_EQ(REDudazuzOridare::ExtensionMethods::GetClosest(*from, list), nearA);
  EXPECT_EQ(REDudazuzOridare::ExtensionMethods::GetClosest(*from, std::vector<engine::Transform*>{}),
            nullptr);
}

}  // namespace
}  // namespace game_test
