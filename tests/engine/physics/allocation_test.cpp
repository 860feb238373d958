// A running level's physics step (wheel casts, forces, the step, its callbacks) allocates nothing once the
// scene has settled into its pairs: buffers are kept between steps.
#include "PhysicsTestKit.h"

#include "support/CountingNew.h"
#include "support/PhysicsScenarios.h"

#include <LinearMath/btAlignedAllocator.h>

namespace physics_test {
namespace {

// Counts the collision callbacks of its object, so that the measured steps include their delivery.
class ContactCounter : public Component {
 public:
  int touches = 0;
  void OnCollisionEnter(const Collision&) override { ++touches; }
  void OnCollisionStay(const Collision& c) override { touches += c.contactCount > 0; }
};

TEST(PhysicsAllocation, SteadyStepsAllocateNothing) {
  btAlignedAllocSetCustom(&test_support::CountedAlloc, &test_support::CountedFree);
  {
    test_support::TestRuntime rt(FiftyFps());
    RegisterPhysicsTypes();
    RegisterPhysics(rt.runtime());
    auto* system = PhysicsSystem::Current();
    test_support::LevelSceneOptions options;
    options.hill = 0;  // flat: everything comes to rest and the pairs stop changing
    auto scene = test_support::BuildLevelScene(options);
    // A box kept awake on the course hears of its touch every step; the other props fall asleep.
    Rigidbody& box = *scene.loose[0];
    auto& counter = box.gameObject().AddComponent<ContactCounter>();
    test_support::WheelSettings parked;
    parked.drive = 0;  // the cars stand on their springs
    // Bodies falling asleep move between Bullet's broadphase trees (which allocates): wait until the props
    // have settled; the cars stay awake, pushed by their wheels every step.
    auto awake = [&] {
      int n = 0;
      for (auto* b : scene.loose) n += b != &box && !b->IsSleeping();
      return n;
    };
    auto step = [&] {
      box.WakeUp();
      const int grounded = test_support::DriveCars(scene, parked);
      system->Step(Time::fixedDeltaTime());
      return grounded;
    };
    for (int i = 0; i < 3000 && (i < 100 || awake() > 0); ++i) step();
    ASSERT_EQ(awake(), 0);
    for (int i = 0; i < 10; ++i) step();  // the last sleeper's move to the resting tree
    const int touchesBefore = counter.touches;
    const long allocationsBefore = test_support::HeapAllocations();
    int grounded = 0;
    for (int i = 0; i < 100; ++i) grounded += step();
    EXPECT_EQ(test_support::HeapAllocations() - allocationsBefore, 0);
    EXPECT_EQ(grounded, 100 * 12) << "the wheel casts ran and found the course";
    EXPECT_EQ(counter.touches - touchesBefore, 100) << "the awake box hears of its touch every step";
  }
  btAlignedAllocSetCustom(nullptr, nullptr);
}

}  // namespace
}  // namespace physics_test
