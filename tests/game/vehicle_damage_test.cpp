// The damage side of a car: which collisions count and how hard, the collision pause, hit points, damage
// numbers and the HUD bar, destruction and its end reason, the crash sound's cool-down, tear-offs, wheels
// and the repair of everything.
#include "DamageTestScene.h"

#include "engine/core/Scene.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/ParticleSystem.h"
#include "game/vehicle/MeshDeformer.h"
#include "game/vehicle/MeshMorpher.h"
#include "game/vehicle/VehiclePart.h"
#include "game/vehicle/VehiclePartCollider.h"
#include "game/vehicle/VehiclePartWheel.h"
#include "game/vehicle/VehicleParticles.h"
#include "game/vehicle/VelocityRotation.h"

#include <cmath>

namespace game_test {
namespace {

using REDudazuzOridare::VehiclePart;
using REDudazuzOridare::VehiclePartWheel;

// Fixture for the damage tests. SetUp puts four recorders into the scene before a test creates its
// car, and a test then calls the car's methods directly or lets the physics run, and compares the
// car's fields with what the recorders and collision listeners noted. The recorders live as long
// as the test, not as long as one car, so tests that loop over several cars clear them between
// cases.
class VehicleDamage : public GameTest {
 protected:
  void SetUp() override {
    hud_ = &engine::GameObject::Create("HUD").AddComponent<RecordingHud>();
    traps_ = &engine::GameObject::Create("Areas").AddComponent<RecordingTraps>();
    camera_ = &engine::GameObject::Create("Camera").AddComponent<RecordingCamera>();
    numbers_ = &engine::GameObject::Create("Spawner").AddComponent<RecordingNumbers>();
  }
  // Every force the car's collision listeners were handed.
  std::vector<float>& Listen(Vehicle& car) {
    // The list is owned jointly by the listener's closure and by heard_. The reference returned
    // here therefore stays valid after the car and its listeners are destroyed, until the fixture
    // itself goes.
    auto forces = std::make_shared<std::vector<float>>();
    car.OnVehicleCollision.Add([forces](Vector3, Vector3, float f) { forces->push_back(f); });
    heard_.push_back(forces);
    return *forces;
  }
  RecordingHud* hud_ = nullptr;
  RecordingTraps* traps_ = nullptr;
  RecordingCamera* camera_ = nullptr;
  RecordingNumbers* numbers_ = nullptr;
  std::vector<std::shared_ptr<std::vector<float>>> heard_;
};

// The reaction is worked out from the relative velocity's share along the contact normal. The sign
// is dropped, the fraction is cut off and the result is capped at 500. For (30, 0, 2.7) only the
// 2.7 counts, which truncates to 2 and leaves 98 hit points.
TEST_F(VehicleDamage, ForceIsTheSpeedAlongTheNormalTruncatedAndClamped) {
  struct Case {
    const char* name;
    Vector3 relativeVelocity;
    float expectedForce;  // 0: no reaction at all
  };
  const Case cases[] = {
      {"0.9 along the normal", {0, 0, 0.9f}, 0},
      {"1.2 along the normal", {0, 0, -1.2f}, 1},
      {"sideways speed does not count", {30, 0, 2.7f}, 2},
      {"800 is clamped to 500", {0, 0, 800}, 500},
  };
  auto& wall = TaggedBox("Obstacle");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new car for each case starts with 100 hit points and without the collision pause that the
    // previous hit would have left behind.
    BareCar bare = MakeBareCar({0, 0, 0}, 0, true);
    std::vector<float>& forces = Listen(*bare.car);
    bare.car->OnCollisionEnter(CollisionWith(wall, c.relativeVelocity));
    if (c.expectedForce == 0) {
      EXPECT_TRUE(forces.empty());
      EXPECT_EQ(bare.car->hp, 100);
    } else {
      ASSERT_EQ(forces.size(), 1u);
      EXPECT_EQ(forces[0], c.expectedForce);  // the level's multiplier defaults to 1
      // Hit points stop at zero: the clamped force of 500 would otherwise give 100 - 500 = -400.
      EXPECT_EQ(bare.car->hp, std::max(0.0f, 100 - c.expectedForce));
      EXPECT_EQ(bare.car->lastCollision.collider.Get(), &wall);
    }
    engine::DestroyImmediate(*bare.object);
  }
}

// The tag of the other collider decides whether a hit counts. IsCollisionLegit is asked first and
// OnCollisionEnter is run on the same collision, so the answer and the actual loss of hit points
// are checked against each other.
TEST_F(VehicleDamage, OnlyObstaclesAndAttackersCount) {
  const std::pair<const char*, bool> cases[] = {
      {"Obstacle", true},  {"Attacker", true},    {"Bonus", false}, {"Track", false},
      {"Untagged", false}, {"DestroPart", false}, {"Player", false}};
  for (const auto& [tag, counts] : cases) {
    SCOPED_TRACE(tag);
    BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
    auto& other = TaggedBox(tag);
    const engine::Collision hit = CollisionWith(other, {0, 0, 20});
    EXPECT_EQ(bare.car->IsCollisionLegit(hit), counts);
    bare.car->OnCollisionEnter(hit);
    // A speed of 20 along the normal costs 20 hit points at the default multiplier, so a counted
    // hit leaves 80.
    EXPECT_EQ(bare.car->hp, counts ? 80 : 100);
    engine::DestroyImmediate(*bare.object);
    engine::DestroyImmediate(other.gameObject());
  }
}

// A counted hit switches enableCollision off, and it comes back on the tenth frame. The test steps
// 5 + 4 frames to see it still off at nine, then one more to see it on.
TEST_F(VehicleDamage, ACollisionPausesTheNextTenFramesExceptForTheCameraReset) {
  BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
  auto& bot = TaggedBox("Attacker");
  rt().Frames(1);
  bare.car->OnCollisionEnter(CollisionWith(bot, {0, 0, 10}));
  EXPECT_EQ(bare.car->hp, 90);
  EXPECT_FALSE(bare.car->enableCollision);
  rt().Frames(5);
  bare.car->OnCollisionEnter(CollisionWith(bot, {0, 0, 10}));
  EXPECT_EQ(bare.car->hp, 90) << "a second hit 5 frames later is ignored";
  // One reset comes from the hit that did damage and one from the hit that was ignored, so the
  // camera reset has to be reached before the pause makes OnCollisionEnter give up.
  EXPECT_EQ(std::count(camera_->calls.begin(), camera_->calls.end(), "Reset"), 2);
  rt().Frames(4);
  EXPECT_FALSE(bare.car->enableCollision);
  rt().Frames(1);
  EXPECT_TRUE(bare.car->enableCollision);
  bare.car->OnCollisionEnter(CollisionWith(bot, {0, 0, 10}));
  EXPECT_EQ(bare.car->hp, 80);
}

// TakeDamage is called directly here, without a collision. It lowers hp, reports a damage number
// with the car's ID, the point and the value, and updates the HUD bar only when the car is the
// player's.
TEST_F(VehicleDamage, HitPointsShowAsDamageNumbersAndOnThePlayersBar) {
  BareCar player = MakeBareCar({0, 0, 0}, 0, true);
  BareCar bot = MakeBareCar({10, 0, 0}, 0, false);
  // A different ID from the player's 0 lets the recorded numbers be matched to the car they belong
  // to.
  bot.car->vehicleID = 2;
  player.car->TakeDamage(30, {1, 2, 3});
  bot.car->TakeDamage(45.5f, {4, 5, 6});
  player.car->TakeDamage(0.9f, {0, 0, 0});  // below 1: ignored
  player.car->TakeDamage();                 // 10 at one unit ahead of the car
  // Four calls but three numbers, because the 0.9 is dropped before anything is recorded. That
  // leaves 30, 45.5 and the default 10, in call order.
  ASSERT_EQ(numbers_->calls.size(), 3u);
  EXPECT_EQ(numbers_->calls[0].vehicleID, 0);
  EXPECT_EQ(numbers_->calls[0].point, Vector3(1, 2, 3));
  EXPECT_EQ(numbers_->calls[0].value, 30);
  EXPECT_EQ(numbers_->calls[1].vehicleID, 2);
  EXPECT_EQ(numbers_->calls[1].value, 45.5f);
  // The player's car stands at the origin facing +z, so the default point one unit ahead is (0, 0,
  // 1).
  EXPECT_EQ(numbers_->calls[2].point, Vector3(0, 0, 1));
  // The bar receives the remaining hit points, not the damage: 100 - 30 = 70, then 70 - 10 = 60.
  // The bot's loss of 45.5 must not appear in between.
  EXPECT_EQ(hud_->hp, (std::vector<float>{70, 60})) << "the bar follows the player only";
  EXPECT_EQ(bot.car->hp, 54.5f);
}

// The two multipliers act separately on the same impact of 20. Damage becomes 20 x 0.5 = 10, while
// the listeners get 20 x 2 = 40, so a stronger push on the parts does not cost more hit points.
TEST_F(VehicleDamage, TheLevelsMultipliersScaleTheDamageAndTheListenersForce) {
  auto config = std::make_shared<game::LevelConfigSO>();
  config->damageMultiplier = 0.5f;
  config->collisionForceMultiplier = 2;
  // The level manager is in the scene before the car is made, so its config is available whenever
  // the car looks for it.
  auto& level = engine::GameObject::Create("LevelManager").AddComponent<game::LevelManager>();
  level.config = {"", config};
  BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
  std::vector<float>& forces = Listen(*bare.car);
  auto& wall = TaggedBox("Obstacle");
  bare.car->OnCollisionEnter(CollisionWith(wall, {0, 0, 20}));
  EXPECT_EQ(bare.car->hp, 90);
  ASSERT_EQ(numbers_->calls.size(), 1u);
  EXPECT_EQ(numbers_->calls[0].value, 10);
  EXPECT_EQ(forces, std::vector<float>{40});
}

// When a hit uses up the last hit points, the end reason follows from the tag of the collider that
// caused it. This holds for the player's car only; a destroyed bot keeps the reason None and
// triggers the trap and win handling instead.
TEST_F(VehicleDamage, DestructionEndsWithTheReasonOfTheLastCollisionsTag) {
  struct Case {
    const char* tag;
    bool player;
    game::EndReason expected;
  };
  const Case cases[] = {{"Attacker", true, game::EndReason::DestroyedByCar},
                        {"Obstacle", true, game::EndReason::DestroyedByObstacle},
                        {"Attacker", false, game::EndReason::None}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << (c.player ? " player" : " bot"));
    // The recorders outlast each case's car, so entries left from the previous case would spoil
    // the exact comparisons below.
    hud_->hp.clear();
    traps_->calls.clear();
    BareCar bare = MakeBareCar({0, 0, 0}, 0, c.player);
    bare.car->botType = game::BotType::Bot2;
    std::vector<float>& forces = Listen(*bare.car);
    auto& other = TaggedBox(c.tag);
    // With 15 hit points left, a hit of 20 destroys the car and also shows that the result is held
    // at 0 rather than -5.
    bare.car->hp = 15;
    bare.car->OnCollisionEnter(CollisionWith(other, {0, 0, 20}));
    EXPECT_TRUE(bare.car->isDestroyed);
    EXPECT_FALSE(bare.car->IsAlive());
    EXPECT_EQ(bare.car->hp, 0);
    EXPECT_EQ(bare.car->endReason, c.expected);
    EXPECT_EQ(forces.size(), 1u) << "the listeners still hear the destroying hit";
    if (c.player) {
      EXPECT_EQ(hud_->hp, std::vector<float>{0});
      EXPECT_TRUE(traps_->calls.empty());
    } else {
      EXPECT_TRUE(hud_->hp.empty());
      // The comparison covers the order too: the bot's traps are disabled before the check for the
      // player's win.
      EXPECT_EQ(traps_->calls, (std::vector<std::string>{"DisableTrapsWithBot 1", "CheckIf_PlayerWin"}));
    }
    // A destroyed car takes nothing more.
    bare.car->enableCollision = true;
    // With the pause lifted by hand, only the destroyed state can be what stops this second hit
    // from reaching the listeners.
    bare.car->OnCollisionEnter(CollisionWith(other, {0, 0, 20}));
    EXPECT_EQ(forces.size(), 1u);
    engine::DestroyImmediate(*bare.object);
    engine::DestroyImmediate(other.gameObject());
  }
  // DestroyCar can also be called without a collision. The reason passed in is then kept as it is,
  // and hp still drops from 100 to 0.
  BareCar direct = MakeBareCar({0, 0, 0}, 0, true);
  direct.car->DestroyCar(game::EndReason::FinishLap);
  EXPECT_EQ(direct.car->endReason, game::EndReason::FinishLap);
  EXPECT_TRUE(direct.car->isDestroyed);
  EXPECT_EQ(direct.car->hp, 0);
}

// The whole path is run through the physics instead of a hand-made collision. The car's box
// reaches 2 units ahead of its centre and the wall's near face is at 8 - 0.5 = 7.5, so the car
// covers 5.5 units at 12.5 units a second and hits after about 0.44 seconds, well inside the
// simulated second.
TEST_F(VehicleDamage, ARealCrashIntoAWallCostsItsImpactSpeed) {
  BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
  bare.object->AddComponent<engine::BoxCollider>().SetSize({1.8f, 1, 4});
  bare.car->Drive = false;  // coasting: only the crash acts on the body
  auto& wall = TaggedBox("Obstacle", {0, 0, 8});
  wall.SetSize({10, 4, 1});
  std::vector<Vector3> points, normals;
  std::vector<float> forces;
  bare.car->OnVehicleCollision.Add([&](Vector3 p, Vector3 n, float f) {
    points.push_back(p);
    normals.push_back(n);
    forces.push_back(f);
  });
  bare.body->SetVelocity({0, 0, 12.5f});
  rt().RunSeconds(1);
  ASSERT_EQ(forces.size(), 1u);
  // The impact speed of 12.5 is truncated to 12, and the same 12 comes off the hit points.
  EXPECT_EQ(forces[0], 12);
  EXPECT_EQ(bare.car->hp, 88);
  EXPECT_NEAR(points[0].z, 7.5f, 0.2f);
  // The normal points from the wall back towards the car, against the direction of travel.
  EXPECT_NEAR(normals[0].z, -1, 1e-3f);
  EXPECT_LT(bare.body->velocity().z, 0) << "the explosion push throws the car back";
}

// Hits land at 0, 0.5, 1 and so on up to 3 seconds. The player's car sounds at 0 and again at 2,
// when the cool-down has just run out; the next sound could come at 4, after the last hit. The bot
// takes the same hits and stays silent.
TEST_F(VehicleDamage, ThePlayersCrashSoundCoolsDownForTwoSecondsOfGameTime) {
  BareCar player = MakeBareCar({0, 0, 0}, 0, true);
  BareCar bot = MakeBareCar({10, 0, 0}, 0, false);
  auto& playerSounds = player.object->AddComponent<RecordingCarSounds>();
  auto& botSounds = bot.object->AddComponent<RecordingCarSounds>();
  player.car->soundController = &playerSounds;
  bot.car->soundController = &botSounds;
  auto& wall = TaggedBox("Obstacle");
  rt().Frames(1);
  const double start = engine::Time::time();
  for (int hit = 0; hit < 7; ++hit) {  // one hit every half second
    for (BareCar* c : {&player, &bot}) {
      c->car->hp = 100;
      c->car->OnCollisionEnter(CollisionWith(wall, {0, 0, 3}));
    }
    // Stopping the engine falls inside the first cool-down on purpose. If the cool-down depended
    // on one of the routines stopped here, it would never end and the sound at 2 seconds would be
    // missing.
    if (hit == 1) player.car->StopEngine();  // stops the car's routines; the cool-down still ends
    rt().RunSeconds(0.5);
  }
  ASSERT_EQ(playerSounds.crashes.size(), 2u);
  EXPECT_NEAR(playerSounds.crashes[0] - start, 0, 1e-6);
  EXPECT_NEAR(playerSounds.crashes[1] - start, 2, 1e-6);
  EXPECT_EQ(playerSounds.crashForces[0], 3);
  EXPECT_TRUE(botSounds.crashes.empty());
}

// FixedUpdate hands the sound controller the size of the speed along the car's own forward axis.
// Facing +x with a velocity of (-7, 0, 2), the forward share is -7 and is reported as 7; the
// sideways 2 does not count.
TEST_F(VehicleDamage, TheSoundControllerHearsTheForwardSpeedEveryStep) {
  BareCar bare = MakeBareCar({0, 0, 0}, 90, false);  // facing +x
  auto& sounds = bare.object->AddComponent<RecordingCarSounds>();
  bare.car->soundController = &sounds;
  rt().Frames(1);
  bare.body->SetVelocity({-7, 0, 2});  // backwards and sideways
  // The frame above may already have reported speeds, so the list is emptied to see what a single
  // FixedUpdate adds.
  sounds.velos.clear();
  bare.car->FixedUpdate();
  ASSERT_EQ(sounds.velos.size(), 1u);
  EXPECT_NEAR(sounds.velos[0], 7, 1e-4f);
  bare.car->ResetAll(false);
  // ResetAll reports a speed of 0, so the controller is not left with the last driving speed.
  EXPECT_EQ(sounds.velos.back(), 0);

  // A controller added below the car, the field empty or naming its object, is found.
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named by its object" : "field empty");
    BareCar other = MakeBareCar({20, 0, 0}, 0, false);
    auto& child = engine::GameObject::Create(
        engine::GameObjectDef{.name = "Sounds", .parent = &other.object->transform()});
    auto& below = child.AddComponent<RecordingCarSounds>();
    // The field is given the child's transform, not the sound component, as when a reference names
    // only the object.
    if (named) other.car->soundController = &child.transform();
    other.body->SetVelocity({0, 0, 3});
    other.car->FixedUpdate();
    EXPECT_EQ(below.velos, std::vector<float>{3});
    // After the lookup the field holds the component itself, whether it was empty or pointed at
    // the transform before.
    EXPECT_EQ(other.car->soundController.Get(), &below);
  }
}

// A car whose one body part sits on a child object.
struct CarWithPart {
  BareCar bare;
  VehiclePart* part = nullptr;
  engine::Collider* collider = nullptr;  // a mesh collider when the part has a morpher
  // The child listed in the part's disableOnDamage, which a part with a morpher switches off when
  // it is hit.
  engine::Transform* hidden = nullptr;
};

// Builds the car, then the part on an inactive child, and activates the child last. The components
// must not wake earlier, because weight, disableOnDamage and the morph mesh are assigned after
// they are added.
CarWithPart MakeCarWithPart(bool withMorpher) {
  CarWithPart c;
  c.bare = MakeBareCar({0, 0, 0}, 0, false);
  // The car's attacker collider overlaps the part's surroundings, so the part is expected to make
  // its own collider ignore this one.
  auto& attacker = c.bare.object->AddComponent<engine::BoxCollider>();
  c.bare.car->attacker = &attacker;
  auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = "Hood",
                                                             .active = false,
                                                             .parent = &c.bare.object->transform(),
                                                             .localPosition = {0, 0.5f, 1.2f}});
  if (withMorpher)
    c.collider = &o.AddComponent<engine::MeshCollider>();
  else
    c.collider = &o.AddComponent<engine::BoxCollider>();
  // An attached part keeps its collider off; tearing off is what turns it on.
  c.collider->SetEnabled(false);
  auto& light = engine::GameObject::Create(engine::GameObjectDef{.name = "Light", .parent = &o.transform()});
  c.hidden = &light.transform();
  if (withMorpher) {
    // Both meshes have the same three vertices in the same order, the wrecked one a unit lower, so
    // the intact shape can be morphed vertex by vertex.
    o.AddComponent<engine::MeshFilter>().SetSharedMesh(MeshOf("hood", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
    auto& morpher = o.AddComponent<REDudazuzOridare::MeshMorpher>();
    morpher.m_MorphMesh = {"", MeshOf("hood_wrecked", {{0, -1, 0}, {1, -1, 0}, {0, -1, 1}})};
  }
  c.part = &o.AddComponent<VehiclePart>();
  c.part->weight = 12;
  c.part->disableOnDamage = {c.hidden};
  o.SetActive(true);  // wakes as level data would: every field set
  return c;
}

// The part compares force times detach multiplier with its threshold, and the product has to be
// greater, not equal. The cases give 6, 5, 6 and 10 x 0.5 = 5, so only the two sixes tear the part
// off.
TEST_F(VehicleDamage, APartTearsOffAboveItsThresholdTimesTheDetachMultiplier) {
  struct Case {
    float force, detachMultiplier;
    bool tears;
  };
  const Case cases[] = {{6, 1, true}, {5, 1, false}, {3, 2, true}, {10, 0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "force " << c.force << " x " << c.detachMultiplier);
    CarWithPart car = MakeCarWithPart(false);
    car.bare.car->deformSetup = DeformSetup(0.2f, 1, c.detachMultiplier);
    ASSERT_TRUE(car.part->IsListening());
    EXPECT_TRUE(engine::Physics::GetIgnoreCollision(*car.bare.car->attacker.Get(), *car.collider));
    car.bare.car->VehicleCollision({0, 0.5f, 2}, {0, 0, -1}, c.force);
    // A torn part stops listening to the car's collisions at once, so a later hit cannot tear it
    // off a second time.
    EXPECT_EQ(car.part->IsListening(), !c.tears);
    EXPECT_EQ(car.collider->enabled(), c.tears);
    EXPECT_TRUE(car.hidden->gameObject().activeSelf()) << "only parts with a morpher hide objects";
    EXPECT_EQ(car.part->gameObject().GetComponent<engine::Rigidbody>(), nullptr) << "the body comes later";
    // Tearing off happens in two steps: the collider and the listener change during the collision,
    // the rigidbody and the detaching from the car follow shortly after. The wait lets the second
    // step run.
    rt().RunSeconds(0.05);
    auto* body = car.part->gameObject().GetComponent<engine::Rigidbody>();
    if (c.tears) {
      ASSERT_NE(body, nullptr);
      EXPECT_EQ(body->mass(), 12);
      EXPECT_EQ(body->interpolation(), engine::RigidbodyInterpolation::Extrapolate);
      EXPECT_TRUE(car.part->rbAdded);
      EXPECT_EQ(car.part->transform().parent(), nullptr);
    } else {
      EXPECT_EQ(body, nullptr);
      EXPECT_EQ(car.part->transform().parent(), &car.bare.object->transform());
    }
    engine::DestroyImmediate(*car.bare.object);
    // A loose part no longer has a parent, so destroying the car does not remove it and it would
    // remain in the scene for the next case.
    if (c.tears) engine::DestroyImmediate(car.part->gameObject());
  }
}

// A morphed part hides its objects at the first hit, even one too weak to loosen it. When it does
// come off, its mesh collider is switched to the wrecked mesh so that it collides in the shape it
// now has.
TEST_F(VehicleDamage, AMorphedPartHidesItsObjectsAndLoosensWithTheWreckedShape) {
  CarWithPart car = MakeCarWithPart(true);
  auto* meshCollider = dynamic_cast<engine::MeshCollider*>(car.collider);
  ASSERT_NE(meshCollider, nullptr);
  car.bare.car->VehicleCollision({0, 0, 2}, {0, 0, -1}, 3);  // too weak to tear off
  EXPECT_FALSE(car.hidden->gameObject().activeSelf());
  EXPECT_TRUE(car.part->IsListening());
  car.bare.car->VehicleCollision({0, 0, 2}, {0, 0, -1}, 50);
  EXPECT_FALSE(car.part->IsListening());
  EXPECT_TRUE(meshCollider->enabled());
  EXPECT_TRUE(meshCollider->convex());
  EXPECT_EQ(meshCollider->sharedMesh()->name(), "hood_wrecked");
}

// The repair comes between the two steps of tearing off, with no frame in between. The delayed
// step must then be called off, or the part would get a body and leave a car that has just been
// repaired.
TEST_F(VehicleDamage, RestoringBeforeTheBodyArrivesKeepsThePartOnTheCar) {
  CarWithPart car = MakeCarWithPart(false);
  car.bare.car->partsList = {car.part};
  car.bare.car->VehicleCollision({0, 0, 2}, {0, 0, -1}, 50);
  car.bare.car->RestoreAllParts();
  // Twice the time the other tests allow for the body to arrive, so a step that was not called off
  // would show.
  rt().RunSeconds(0.1);
  EXPECT_EQ(car.part->gameObject().GetComponent<engine::Rigidbody>(), nullptr);
  EXPECT_EQ(car.part->transform().parent(), &car.bare.object->transform());
  EXPECT_TRUE(car.part->IsListening());
}

// This part brings its own rigidbody, unlike those that get one when they come loose. The body is
// kept for good and only switched: kinematic while attached, falling freely when torn off,
// kinematic again after RestoreAllParts.
TEST_F(VehicleDamage, APartWithItsOwnBodyRidesOnTheCarAfterARepairAndFallsAgainWhenTornOff) {
  BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
  auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = "Bumper",
                                                             .active = false,
                                                             .parent = &bare.object->transform(),
                                                             .localPosition = {0, 0.5f, 1.2f}});
  o.AddComponent<engine::BoxCollider>().SetEnabled(false);
  auto& body = o.AddComponent<engine::Rigidbody>();
  body.SetIsKinematic(true);
  auto& part = o.AddComponent<VehiclePart>();
  part.weight = 7;
  o.SetActive(true);
  // The part notices its own body when it wakes, which is why the body is added before the object
  // is activated.
  ASSERT_TRUE(part.itHasRB);
  bare.car->partsList = {&part};

  // Run once before and once after the repair, so the second run shows that the part listens again
  // and goes through the same change.
  auto tearOff = [&] {
    bare.car->VehicleCollision({0, 0.5f, 2}, {0, 0, -1}, 50);
    rt().RunSeconds(0.05);
    EXPECT_EQ(o.transform().parent(), nullptr);
    EXPECT_FALSE(body.isKinematic()) << "a loose part falls";
    EXPECT_EQ(body.mass(), 7);
  };
  tearOff();
  bare.car->RestoreAllParts();
  EXPECT_TRUE(body.isKinematic()) << "an attached part rides with the car";
  // Long enough for a body still subject to gravity to drop visibly away from its place on the
  // car.
  rt().RunSeconds(1);
  EXPECT_EQ(o.transform().parent(), &bare.object->transform());
  EXPECT_NEAR(o.transform().localPosition().y, 0.5f, 1e-4f) << "it stays where it was fitted";
  tearOff();
  EXPECT_EQ(o.GetComponent<engine::Rigidbody>(), &body) << "its own body is kept, never doubled";
}

// The weight becomes the mass of the loose body, so zero and negative values are turned down when
// the level file is validated, for parts and wheels alike. The message has to name the object's
// path and the field so that the entry can be found in the file.
TEST_F(VehicleDamage, LevelDataRefusesALooseBodyWithoutMass) {
  auto level = [&](const std::string& name, const std::string& type, const std::string& weight) {
    return rt().temp().Write(name + ".json", R"({"objects": [
  {"name": "Car", "children": [{"name": "Piece", "components": [{"type": ")" +
                                                 type + R"(", "weight": )" + weight + R"(}]}]}]})");
  };
  struct Case {
    std::string type, weight;
    bool ok;
  };
  const Case cases[] = {{"VehiclePart", "0", false},      {"VehiclePart", "-3", false},
                        {"VehiclePartWheel", "0", false}, {"VehiclePartWheel", "-0.5", false},
                        {"VehiclePart", "12", true},      {"VehiclePartWheel", "15", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.weight);
    const auto file = level("part", c.type, c.weight);
    const engine::SceneLoadResult r = engine::SceneManager::Validate(file.string());
    EXPECT_EQ(r.ok, c.ok) << r.Describe();
    if (!c.ok) {
      EXPECT_NE(r.Describe().find("object 'Car/Piece', field '" + c.type + ".weight': must be above 0"),
                std::string::npos)
          << r.Describe();
    }
  }
}

// The piece moves along the collision normal, by an amount that falls with its distance from the
// contact point. The contact is at z = 3 and the piece at z = 2, so the distance is 1.
TEST_F(VehicleDamage, ACollidersPieceIsPushedInCloserHitsHarder) {
  BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
  bare.car->deformSetup = DeformSetup(0.2f, 1, 2);
  auto& o = engine::GameObject::Create(engine::GameObjectDef{
      .name = "Crumple", .parent = &bare.object->transform(), .localPosition = {0, 0, 2}});
  auto& piece = o.AddComponent<REDudazuzOridare::VehiclePartCollider>();
  piece.axis = {0, 0, 4};
  piece.strength = 0.5f;
  rt().Frames(1);
  const float dt = engine::Time::deltaTime();
  bare.car->VehicleCollision({0, 0, 3}, {0, 0, -1}, 10);  // one unit away: k = 2 x 10 / 2
  // The step is deltaTime x 10 x strength 0.5, taken towards -z. The axis is 4 long but no factor
  // of 4 appears here, so its length does not scale the movement.
  EXPECT_NEAR(o.transform().localPosition().z, 2 - dt * 10 * 0.5f, 1e-5f);
}

// Wrecks the full player car, repairs it, compares it with the state noted beforehand, and wrecks
// it again. The second wreck matters because a part that looks restored but no longer listens
// would pass the comparison and then stay on.
TEST_F(VehicleDamage, RestoreAllPartsRepairsTheWholeCarAndItCanBreakAgain) {
  Vehicle& car = MakePlayerCar({0, 2, 0}, engine::kQuaternionIdentity);
  // There is no ground in this scene, so without this the car would fall away from the fixed
  // points at which wreck() hits it.
  car.GetBody()->SetUseGravity(false);
  rt().Frames(1);
  ASSERT_FALSE(rt().console.HasErrors()) << testing::PrintToString(rt().console.Errors());
  ASSERT_EQ(car.partsList.size(), 5u);
  ASSERT_EQ(car.partWheels.size(), 4u);
  ASSERT_EQ(car.partDeformers.size(), 1u);
  ASSERT_EQ(car.partMorphers.size(), 6u);
  struct Rest {
    engine::Transform* parent;
    Vector3 position;
    engine::Quaternion rotation;
  };
  std::vector<Rest> rest;
  std::vector<VehiclePart*> parts;
  for (auto& p : car.partsList) {
    parts.push_back(p.Get());
    rest.push_back({p->transform().parent(), p->transform().localPosition(), p->transform().localRotation()});
  }
  auto* shell = car.partDeformers[0].Get();
  // A copy, not a reference, because denting changes the mesh's vertices and the comparison needs
  // the old ones.
  const std::vector<Vector3> intactShell = shell->m_Mesh->vertices();

  // The order counts. The first hit tears off the parts while the car is still alive, the damage
  // of 200 destroys it, and only then can another hit loosen the wheels, which ignore collisions
  // until the car is destroyed. The final wait lets the loose bodies arrive.
  auto wreck = [&] {
    car.hp = 100;
    car.VehicleCollision({0, 2.5f, 2.5f}, {0, 0, -1}, 500);  // every part tears off, dents, full wreck
    car.TakeDamage(200, car.transform().position());
    car.VehicleCollision({0, 2.5f, 2.5f}, {0, 0, -1}, 20);  // the wheels come off the destroyed car
    rt().RunSeconds(0.1);
  };
  wreck();
  ASSERT_TRUE(car.isDestroyed);
  for (VehiclePart* p : parts) {
    EXPECT_EQ(p->transform().parent(), nullptr) << p->gameObject().name();
    EXPECT_NE(p->gameObject().GetComponent<engine::Rigidbody>(), nullptr);
  }
  for (auto& w : car.partWheels) EXPECT_EQ(w->transform().parent(), nullptr);
  for (auto& w : car.wheels) EXPECT_FALSE(w.enabled);
  // currentHP goes from 1 for the intact shape to 0 for the fully wrecked one.
  for (auto& m : car.partMorphers) EXPECT_EQ(m->currentHP, 0);
  EXPECT_NE(shell->m_Mesh->vertices(), intactShell);
  EXPECT_FALSE(engine::GameObject::Find("HeadlightL")) << "the front bumper hides its lights";

  // Drops what the bar showed during the wreck, so that the repair must produce exactly one
  // update, to 100.
  hud_->hp.clear();
  car.RestoreAllParts();
  EXPECT_EQ(car.hp, 100);
  EXPECT_FALSE(car.isDestroyed);
  EXPECT_EQ(hud_->hp, std::vector<float>{100});
  EXPECT_TRUE(rt().console.Contains("AR: Reset Player HP"));
  for (std::size_t k = 0; k < parts.size(); ++k) {
    SCOPED_TRACE(parts[k]->gameObject().name());
    EXPECT_EQ(parts[k]->transform().parent(), rest[k].parent);
    // Compared exactly, without a tolerance: the repair has to put back the stored values rather
    // than work them out from where the part ended up.
    EXPECT_EQ(parts[k]->transform().localPosition(), rest[k].position);
    EXPECT_EQ(parts[k]->transform().localRotation(), rest[k].rotation);
    EXPECT_FALSE(parts[k]->m_Collider->enabled());
    EXPECT_TRUE(parts[k]->IsListening());
  }
  // The wheels carry their own record of parent and position and keep their rigidbody, which
  // becomes kinematic again. The added bodies of the other parts are removed instead.
  for (auto& w : car.partWheels) {
    EXPECT_EQ(w->transform().parent(), w->init_sparent.Get());
    EXPECT_EQ(w->transform().localPosition(), w->init_Pos);
    EXPECT_TRUE(w->IsListening());
    EXPECT_FALSE(w->m_Collider->enabled());
    EXPECT_TRUE(w->m_Rigidbody->isKinematic());
  }
  for (auto& w : car.wheels) EXPECT_TRUE(w.enabled);
  for (auto& m : car.partMorphers) {
    EXPECT_EQ(m->currentHP, 1);
    EXPECT_EQ(m->m_Mesh->vertices(), m->primalVerticles);
  }
  EXPECT_EQ(shell->m_Mesh->vertices(), intactShell);
  EXPECT_TRUE(engine::GameObject::Find("HeadlightL"));
  // The added bodies are looked for only after a frame has passed, since their removal need not be
  // complete when RestoreAllParts returns.
  rt().Frames(1);
  for (VehiclePart* p : parts)
    EXPECT_EQ(p->gameObject().GetComponent<engine::Rigidbody>(), nullptr) << "the added bodies are gone";

  wreck();
  for (VehiclePart* p : parts) EXPECT_EQ(p->transform().parent(), nullptr) << "torn off again";
  for (auto& w : car.wheels) EXPECT_FALSE(w.enabled);
  EXPECT_FALSE(rt().console.HasErrors()) << testing::PrintToString(rt().console.Errors());
}

// A wheel's release depends on the car's state, not on the force: 300 leaves it on a living car,
// while 1 is enough once the car is destroyed. Coming off also switches off the matching entry in
// the car's wheels.
TEST_F(VehicleDamage, WheelsStayOnUntilTheCarIsDestroyed) {
  BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
  bare.car->wheels.resize(2);
  auto& model = engine::GameObject::Create(engine::GameObjectDef{
      .name = "Wheel", .parent = &bare.object->transform(), .localPosition = {0.8f, -0.4f, 1.3f}});
  auto& sphere = model.AddComponent<engine::SphereCollider>();
  auto& wheel = model.AddComponent<VehiclePartWheel>();
  // Ties this model to the second of the two entries, so the checks can tell that the first one is
  // left alone.
  wheel.wheelIndex = 1;
  wheel.weight = 15;
  EXPECT_FALSE(sphere.enabled()) << "an attached wheel's collider is off";
  bare.car->VehicleCollision({0, 0, 0}, {0, 1, 0}, 300);
  EXPECT_EQ(model.transform().parent(), &bare.object->transform());
  EXPECT_TRUE(bare.car->wheels[1].enabled);
  bare.car->DestroyCar(game::EndReason::None);
  bare.car->VehicleCollision({0, 0, 0}, {0, 1, 0}, 1);
  EXPECT_EQ(model.transform().parent(), nullptr);
  EXPECT_FALSE(bare.car->wheels[1].enabled);
  EXPECT_TRUE(bare.car->wheels[0].enabled);
  EXPECT_TRUE(sphere.enabled());
  auto* body = model.GetComponent<engine::Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->isKinematic());
  EXPECT_EQ(body->mass(), 15);
  EXPECT_FALSE(wheel.IsListening());
}

// The effect has its own rules, apart from the car's damage. Untagged objects make sparks although
// they cost no hit points, and the speed has to be greater than 5: 6 plays, exactly 5 does not.
TEST_F(VehicleDamage, SparksFlyWhereTheBodyIsHitHardEnough) {
  BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
  auto& sparksObject = engine::GameObject::Create(
      engine::GameObjectDef{.name = "Sparks", .parent = &bare.object->transform()});
  auto& sparks = sparksObject.AddComponent<engine::ParticleSystem>();
  auto& effect = bare.object->AddComponent<REDudazuzOridare::VehicleParticles>();
  effect.hitCrash = &sparks;
  sparks.Play();
  rt().Frames(1);
  EXPECT_FALSE(sparks.isPlaying()) << "stopped when the scene starts";
  const struct {
    const char* tag;
    float speed;
    bool plays;
  } cases[] = {{"Obstacle", 6, true},     {"Untagged", 6, true}, {"Obstacle", 5, false},
               {"DestroPart", 20, false}, {"Bonus", 20, false},  {"Track", 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << " at " << c.speed);
    sparks.Stop();
    auto& other = TaggedBox(c.tag);
    // The velocity runs along y while the normal is along z, so the speed along the normal is 0.
    // Sparks still fly at 6, which shows that the whole relative speed is used here.
    effect.OnCollisionEnter(CollisionWith(other, {0, c.speed, 0}, {0, 0, -1}, {0.5f, 0.2f, 2}));
    EXPECT_EQ(sparks.isPlaying(), c.plays);
    if (c.plays) {
      // The car stands unturned at the origin, so the contact point reads the same in the car's
      // space as in the world.
      EXPECT_EQ(sparksObject.transform().localPosition(), Vector3(0.5f, 0.2f, 2));
    }
    engine::DestroyImmediate(other.gameObject());
  }
}

// Full cars made from templates meet through the physics. Each car judges the collider it was hit
// by: the player is struck by the bot's attacker collider and loses hit points, while the bot
// touches only the player's body and loses none.
TEST_F(VehicleDamage, ABotRammingThePlayerFromBehindHurtsOnlyThePlayer) {
  auto& ground =
      engine::GameObject::Create(engine::GameObjectDef{.name = "Ground",
                                                       .tag = "Track",
                                                       .layer = engine::Layers::NameToLayer("Track"),
                                                       .localPosition = {0, -1, 0}});
  ground.AddComponent<engine::BoxCollider>().SetSize({200, 1, 200});
  Vehicle& player = MakePlayerCar({0, 0.3f, 0}, engine::kQuaternionIdentity);
  std::string error;
  engine::TemplateRef redBot = engine::AssetDatabase::LoadTemplate("templates/bot_car_red", error);
  ASSERT_TRUE(error.empty()) << error;
  Vehicle& bot = *engine::Instantiate(*redBot.Get(), {0, 0.3f, -12}, engine::kQuaternionIdentity)
                      .GetComponent<Vehicle>();
  EXPECT_EQ(bot.vehicleID, 1);
  EXPECT_EQ(bot.botType, game::BotType::Bot1);
  rt().Frames(1);
  player.Drive = bot.Drive = false;  // coasting: the crash is all that happens
  bot.GetBody()->SetVelocity({0, 0, 15});
  // At 15 units a second the bot could cover 22.5 units in this time, more than the 12 between the
  // two starting points.
  rt().RunSeconds(1.5);
  EXPECT_LT(player.hp, 100);
  EXPECT_EQ(player.lastCollision.tag(), "Attacker");
  EXPECT_EQ(bot.hp, 100) << "the bot's nose hit the player's body, which is not an attacker";
  ASSERT_FALSE(numbers_->calls.empty());
  EXPECT_EQ(numbers_->calls[0].vehicleID, 0);
  EXPECT_FALSE(rt().console.HasErrors()) << testing::PrintToString(rt().console.Errors());
}

// The roll is -2 degrees per unit of sideways speed, clamped to 10 either way and then scaled by
// total speed / 50, at most 1. For (2, 0, 20) that is -4 x 20.1 / 50, about -1.6 degrees. For (-8,
// 0, 60) the 16 is clamped to 10 and the share is full.
TEST_F(VehicleDamage, TheBodyRollsAwayFromTheSidewaysMotionUpToTenDegrees) {
  BareCar bare = MakeBareCar({0, 0, 0}, 0, false);
  auto& model =
      engine::GameObject::Create(engine::GameObjectDef{.name = "Body", .parent = &bare.object->transform()});
  auto& roll = model.AddComponent<REDudazuzOridare::VelocityRotation>();
  const struct {
    Vector3 localVelocity;
    float expectedRoll;  // degrees about the car's forward axis
  } cases[] = {
      {{2, 0, 20}, -4 * (engine::Magnitude(Vector3(2, 0, 20)) / 50)},
      {{-8, 0, 60}, 10},  // clamped, and the full share from 50 m/s on
      {{3, 0, 2}, 0},     // 3.6 m/s is below the minimum
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.localVelocity.x << " " << c.localVelocity.z);
    // Starting from a wrong roll of 30 degrees shows that one step sets the angle outright; a roll
    // added to the old one or eased towards the target would miss the expected value.
    model.transform().SetLocalEulerAngles({0, 0, 30});
    bare.car->localVelocity = c.localVelocity;
    roll.FixedUpdate();
    const Vector3 up = model.transform().up();
    // A roll of r about the forward axis turns the up vector to (-sin r, cos r, 0), so this gives
    // r back with its sign, without going through Euler angles that may wrap around.
    EXPECT_NEAR(std::atan2(-up.x, up.y) * engine::math::kRad2Deg, c.expectedRoll, 1e-3f);
    EXPECT_NEAR(up.z, 0, 1e-6f);
  }
}

}  // namespace
}  // namespace game_test
