// Drawable state without a window: the main camera's choice and particle bursts on game time.
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTypes.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Tests render components through their state alone, so no graphics context is needed. The camera
// test switches one of two cameras off by component and then by object, and expects the choice to
// fall back each time. The particle test lets the runtime's clock age the bursts.
TEST(CameraTest, MainIsTheEnabledActiveCameraWithTheHighestDepth) {
  test_support::TestRuntime rt;
  RegisterRenderTypes();
  EXPECT_EQ(Camera::main(), nullptr);
  auto& low = GameObject::Create("Low").AddComponent<Camera>();
  auto& high = GameObject::Create("High").AddComponent<Camera>();
  high.depth = 5;
  EXPECT_EQ(Camera::main(), &high);
  high.SetEnabled(false);
  EXPECT_EQ(Camera::main(), &low);
  high.SetEnabled(true);
  high.gameObject().SetActive(false);
  EXPECT_EQ(Camera::main(), &low);
}

TEST(ParticleSystemTest, BurstsFallAndExpireAndAreReproducible) {
  test_support::TestRuntime rt;
  RegisterRenderTypes();
  auto make = [](const char* name) -> ParticleSystem& {
    auto& ps = GameObject::Create(name).AddComponent<ParticleSystem>();
    ps.burstCount = 10;
    ps.maxParticles = 15;
    ps.startLifetime = 0.5f;
    return ps;
  };
  auto& a = make("A");
  auto& b = make("B");
  a.Play();
  b.Play();
  a.Play();  // capped at maxParticles
  // The second burst of 10 finds room for just 5.
  EXPECT_EQ(a.particles().size(), 15u);
  // Equal velocities at the same index mean that both systems draw the same random sequence.
  EXPECT_EQ(b.particles()[3].velocity, a.particles()[3].velocity);
  rt.RunSeconds(0.2);
  for (const auto& p : a.particles()) EXPECT_LT(p.position.y, 2.0f);
  // Now 0.7 s have passed, beyond the 0.5 s lifetime.
  rt.RunSeconds(0.5);
  EXPECT_FALSE(a.isPlaying());
  // Counts particles really created, not the 20 asked for.
  EXPECT_EQ(a.emittedTotal(), 15);
}

}  // namespace
}  // namespace engine
