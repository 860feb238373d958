// Fixture and probes of the physics tests: a 50 fps test runtime (one fixed step per frame) with physics.
#pragma once

#include "support/TestRuntime.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace physics_test {

using namespace engine;

inline test_support::TestRuntimeOptions FiftyFps() {
  test_support::TestRuntimeOptions o;
  o.targetFrameRate = 50;
  return o;
}

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() : rt(FiftyFps()) {
    RegisterPhysicsTypes();
    RegisterPhysics(rt.runtime());
    system = PhysicsSystem::Current();
  }

  // Runs frames until n more physics steps happened.
  void Steps(int n) {
    const auto target = system->stepCount() + n;
    for (int guard = 0; system->stepCount() < target && guard < 4 * n + 4; ++guard) rt.Frames(1);
    ASSERT_EQ(system->stepCount(), target);
  }

  // A static box whose top face is at y = top.
  GameObject& Ground(float top = 0, int layer = 0, Vector3 size = {40, 1, 40}) {
    auto& g = GameObject::Create(GameObjectDef{
        .name = "Ground", .tag = "Track", .layer = layer, .localPosition = {0, top - size.y * 0.5f, 0}});
    g.AddComponent<BoxCollider>().SetSize(size);
    return g;
  }

  // A dynamic sphere of the given radius and mass.
  Rigidbody& Ball(Vector3 position, float radius = 0.5f, float mass = 1, int layer = 0) {
    auto& o = GameObject::Create(GameObjectDef{.name = "Ball", .layer = layer, .localPosition = position});
    o.AddComponent<SphereCollider>().SetRadius(radius);
    auto& rb = o.AddComponent<Rigidbody>();
    rb.SetMass(mass);
    return rb;
  }

  test_support::TestRuntime rt;
  PhysicsSystem* system = nullptr;
};

// Records every physics callback its object receives.
class Probe : public Component {
 public:
  struct Event {
    std::string kind;   // "enter", "stay", "exit", "trigger-enter", "trigger-exit"
    std::string other;  // the other object's name
    Collision collision;
    Vector3 lastFixedVelocity{0, 0, 0};  // the watched body's velocity read in this step's FixedUpdate
    float deltaTime = 0;
  };
  std::vector<Event> events;
  Rigidbody* watch = nullptr;
  Vector3 fixedVelocity{0, 0, 0};

  int Count(const std::string& kind) const {
    int n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
  }
  const Event* First(const std::string& kind) const {
    for (const auto& e : events)
      if (e.kind == kind) return &e;
    return nullptr;
  }

  void FixedUpdate() override {
    if (watch) fixedVelocity = watch->velocity();
  }
  void OnCollisionEnter(const Collision& c) override { Record("enter", c); }
  void OnCollisionStay(const Collision& c) override { Record("stay", c); }
  void OnCollisionExit(const Collision& c) override { Record("exit", c); }
  void OnTriggerEnter(Collider& other) override { RecordTrigger("trigger-enter", other); }
  void OnTriggerExit(Collider& other) override { RecordTrigger("trigger-exit", other); }

 private:
  void Record(const char* kind, const Collision& c) {
    GameObject* o = c.gameObject.Get();
    events.push_back({kind, o ? o->name() : "", c, fixedVelocity, Time::deltaTime()});
  }
  void RecordTrigger(const char* kind, Collider& other) {
    events.push_back({kind, other.gameObject().name(), {}, fixedVelocity, Time::deltaTime()});
  }
};

inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance,
                       const std::string& what = "") {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what << " x";
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what << " y";
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what << " z";
}

}  // namespace physics_test
