// The renderer on a real offscreen OpenGL context, and the drawn pose of interpolated bodies.
#include "engine/render/Renderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mesh.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/GLContext.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SceneView.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <memory>

namespace {

using engine::Vector3;

// Checks drawing in two ways: by rendering a hand-filled frame into an offscreen context and
// reading its pixels back, and by building frames from live game objects without rendering them.
// In the pixel tests the fixture holds one frame with a fixed camera; a test fills it, Draw
// renders it, and Screen turns world points into sample positions for PixelAt. Draw must come
// before Screen, because the renderer learns the camera only from the frame it draws. The pose and
// scene tests step a test runtime instead, call SceneView::Build and inspect the resulting
// matrices and lists.
struct Rgb {
  int r, g, b;
};

// Takes a position counted from the bottom left, while the buffer starts with the top row, so y is
// flipped: with height 120, y = 3 reads row 116. Positions outside the picture are clamped to its
// edge instead of reading past the buffer.
Rgb PixelAt(const std::vector<std::uint8_t>& rgba, int width, int height, engine::Vector2 bottomLeftPixel) {
  const int x = std::clamp(static_cast<int>(bottomLeftPixel.x), 0, width - 1);
  const int y = std::clamp(height - 1 - static_cast<int>(bottomLeftPixel.y), 0, height - 1);
  const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2]};
}

class RendererTest : public ::testing::Test {
 protected:
  static constexpr int kW = 160, kH = 120;
  void SetUp() override {
    std::string error;
    context_ = engine::CreateOffscreenContext(kW, kH, error);
    // Skipping here also leaves SetUp, so Init is not reached without a context and the test body
    // does not run.
    if (!context_) GTEST_SKIP() << "no offscreen OpenGL on this machine: " << error;
    ASSERT_TRUE(renderer_.Init(error)) << error;
    frame_.camera.position = {0, 2, -8};
    // The left-handed look-at makes +z the viewing direction and +x the right of the picture. It
    // expects a unit vector, hence the normalize.
    frame_.camera.rotation =
        glm::quatLookAtLH(glm::normalize(Vector3(0, 1, 0) - frame_.camera.position), {0, 1, 0});
  }
  // The target is bound before drawing so that the picture lands in the surface ReadPixels reads.
  // The renderer's stats are read after this call and describe the draw it made.
  std::vector<std::uint8_t> Draw() {
    context_->BindTarget();
    renderer_.Draw(frame_, kW, kH);
    return context_->ReadPixels();
  }
  engine::Vector2 Screen(const Vector3& world) {
    engine::Vector2 s;
    EXPECT_TRUE(engine::WorldToScreen(renderer_.viewProjection(), world, kW, kH, s));
    return s;
  }

  // Declared before the renderer because members are destroyed in reverse order: the renderer goes
  // first, while its context still exists.
  std::unique_ptr<engine::GLContext> context_;
  engine::Renderer renderer_;
  engine::RenderFrame frame_;
};

TEST_F(RendererTest, ObjectsAppearWhereTheCameraProjectsThemOverSkyAndGround) {
  // glm::scale multiplies on the right, so the box is scaled about its own origin first and then
  // moved; its centre stays at (0, 1, 0), the point sampled below.
  frame_.items.push_back({engine::Shape::Box,
                          nullptr,
                          glm::scale(glm::translate(engine::Matrix4(1.0f), Vector3(0, 1, 0)), Vector3(2)),
                          {0.9f, 0.1f, 0.1f, 1},
                          true});
  frame_.items.push_back({engine::Shape::Sphere,
                          nullptr,
                          glm::translate(engine::Matrix4(1.0f), Vector3(-3, 1, 0)),
                          {0.1f, 0.2f, 0.9f, 1},
                          true});
  frame_.groundHeight = 0;
  const auto pixels = Draw();
  const Rgb box = PixelAt(pixels, kW, kH, Screen({0, 1, 0}));
  // Ratios instead of exact colours leave room for lighting: the box's red is nine times its green
  // and blue before shading, and only a factor of two is asked for.
  EXPECT_GT(box.r, 2 * box.g);
  EXPECT_GT(box.r, 2 * box.b);
  const Rgb ball = PixelAt(pixels, kW, kH, Screen({-3, 1, 0}));
  EXPECT_GT(ball.b, 2 * ball.r);
  const Rgb sky = PixelAt(pixels, kW, kH, {kW / 2.0f, kH - 2.0f});
  EXPECT_GT(sky.b, sky.r);
  const Rgb ground = PixelAt(pixels, kW, kH, {5, 3});  // sand in front of the camera
  EXPECT_GT(ground.r, ground.b + 30);
  EXPECT_EQ(renderer_.stats().items, 2);
  // Shadow pass (2), sky, ground and the two objects.
  EXPECT_EQ(renderer_.stats().drawCalls, 6);
  EXPECT_GE(renderer_.stats().triangles, 12 + 12 + 2 + 1);
}

TEST_F(RendererTest, AChangedMeshIsUploadedAgain) {
  auto mesh = std::make_shared<engine::Mesh>("quad");
  std::vector<Vector3> left = {{-4, 0, 0}, {-4, 2, 0}, {-2, 2, 0}, {-2, 0, 0}};
  mesh->SetVertices(left);
  // The indices serve both vertex lists, which name their corners in the same order, so the quad
  // keeps its winding when it moves to the other side.
  const std::int32_t quad[] = {0, 1, 2, 0, 2, 3};
  mesh->SetTriangles(quad);
  frame_.ground = false;
  frame_.shadows = false;
  frame_.items.push_back({engine::Shape::Mesh, mesh, engine::Matrix4(1.0f), {0.1f, 0.9f, 0.1f, 1}, false});
  auto pixels = Draw();
  // Captures the pixels by reference, so after the second Draw the same lambda looks at the new
  // picture.
  auto isGreen = [&](const Vector3& at) {
    const Rgb p = PixelAt(pixels, kW, kH, Screen(at));
    return p.g > 2 * p.r && p.g > 2 * p.b;
  };
  EXPECT_TRUE(isGreen({-3, 1, 0}));
  EXPECT_FALSE(isGreen({3, 1, 0}));
  std::vector<Vector3> right = {{2, 0, 0}, {2, 2, 0}, {4, 2, 0}, {4, 0, 0}};
  // The frame item still holds this same mesh pointer, so the renderer has to notice the changed
  // contents; comparing pointers alone would keep drawing the left quad.
  mesh->SetVertices(right);  // a dent or a morph changes the vertices in place
  pixels = Draw();
  EXPECT_FALSE(isGreen({-3, 1, 0}));
  EXPECT_TRUE(isGreen({3, 1, 0}));
}

TEST_F(RendererTest, ParticlesAreDrawnAsOneBatch) {
  frame_.ground = false;
  // The particles run from x = 0 to 2.45 in steps of 0.05, so number 20 sits at x = 1, where the
  // pixel is sampled.
  for (int i = 0; i < 50; ++i) frame_.particles.push_back({{0.05f * i, 1, 0}, 0.5f, {1, 0.8f, 0.1f, 1}});
  const auto pixels = Draw();
  const Rgb spark = PixelAt(pixels, kW, kH, Screen({1, 1, 0}));
  EXPECT_GT(spark.r, spark.b + 80);
  EXPECT_EQ(renderer_.stats().particles, 50);
  EXPECT_EQ(renderer_.stats().drawCalls, 2);  // sky and one batch
}

// ---- Drawn poses ----

// Moves its object 1 m along x every physics step.
class StepMover final : public engine::Component {
 public:
  // One metre per 0.02 s step is 50 m/s, the velocity the extrapolating case reports, so
  // extrapolation heads for the place the next step will reach.
  void FixedUpdate() override { transform().SetPosition(transform().position() + Vector3(1, 0, 0)); }
};

struct PoseCase {
  engine::DrawnPoseMode mode;
  float velocity;  // m/s reported for extrapolation
};

class DrawnPoseTest : public ::testing::TestWithParam<PoseCase> {};

TEST_P(DrawnPoseTest, BodiesAreDrawnBetweenOrAheadOfTheirSteps) {
  test_support::TestRuntime rt;  // 60 frames a second against 50 steps: most frames fall between steps
  auto& car = engine::GameObject::Create("Car");
  car.AddComponent<StepMover>();
  // The renderer sits on a child that has no pose source of its own, so its drawn matrix is right
  // only if it inherits the drawn pose of the car.
  auto& child = engine::GameObject::Create(engine::GameObjectDef{.name = "Body", .parent = &car.transform()});
  child.AddComponent<engine::MeshRenderer>();
  const PoseCase c = GetParam();
  auto system = std::make_unique<engine::DrawnPoseSystem>([&](std::vector<engine::BodyPoseSource>& out) {
    out.push_back({car.GetHandle(), c.mode, {c.velocity, 0, 0}, {0, 0, 0}});
  });
  engine::SceneView view;
  // The plain pointer is taken before the move below hands ownership to the runtime; the view does
  // not keep the system alive.
  view.poses = system.get();
  rt->AddSystem(std::move(system));
  engine::GameObject::Create("Camera").AddComponent<engine::Camera>();

  int between = 0;
  for (int frame = 0; frame < 30; ++frame) {
    rt.Frames(1);
    engine::RenderFrame f;
    ASSERT_TRUE(view.Build(f));
    ASSERT_EQ(f.items.size(), 0u);  // the renderer has no mesh or shapes: nothing to draw, but poses hold
    const float simulated = car.transform().position().x;
    const float drawn = view.DrawnMatrix(child)[3].x;
    // Time since the last physics step. It is zero when a frame and a step coincide, which at 60
    // frames against 50 steps happens on every sixth frame.
    const double ahead = engine::Time::time() - engine::Time::fixedTime();
    switch (c.mode) {
      case engine::DrawnPoseMode::None:
        EXPECT_FLOAT_EQ(drawn, simulated);
        break;
      case engine::DrawnPoseMode::Interpolate:
        // Interpolation needs two recorded steps. It draws one step behind: with simulated = 3 and
        // ahead = 0.005 the body is drawn at 3 - 1 + 0.25 = 2.25.
        if (simulated >= 2) {
          EXPECT_NEAR(drawn, simulated - 1 + ahead / 0.02, 1e-3) << "frame " << frame;
          EXPECT_LE(drawn, simulated + 1e-4f);
          EXPECT_GE(drawn, simulated - 1 - 1e-4f);
        }
        break;
      case engine::DrawnPoseMode::Extrapolate:
        // Extrapolation starts from the latest step: with simulated = 3, ahead = 0.005 and 50 m/s
        // the body is drawn at 3.25.
        if (simulated >= 1) {
          EXPECT_NEAR(drawn, simulated + c.velocity * ahead, 1e-3) << "frame " << frame;
        }
        break;
    }
    if (ahead > 1e-4) ++between;
  }
  // Guards against an empty proof: if every frame fell on a step, ahead would stay zero and
  // extrapolation could not be told from no smoothing.
  EXPECT_GT(between, 10);

  // A teleport after the step is drawn where the object now is.
  if (c.mode != engine::DrawnPoseMode::None) {
    rt.Frames(1);
    // Moved outside a physics step, from roughly x = 25. Blending with the older pose would draw
    // the child short of 100, and extrapolating would draw it beyond.
    car.transform().SetPosition({100, 0, 0});
    engine::RenderFrame f;
    view.Build(f);
    EXPECT_FLOAT_EQ(view.DrawnMatrix(child)[3].x, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DrawnPoseTest,
                         ::testing::Values(PoseCase{engine::DrawnPoseMode::None, 0},
                                           PoseCase{engine::DrawnPoseMode::Interpolate, 0},
                                           PoseCase{engine::DrawnPoseMode::Extrapolate, 50}));

TEST(SceneViewTest, RenderersDrawTheirMeshOrTheHookedShapesAndParticlesComeAlong) {
  test_support::TestRuntime rt;
  engine::SceneView view;
  view.hooks.colliderShapes = [](const engine::GameObject& o, std::vector<engine::LocalShape>& out) {
    if (o.name() == "Crate") out.push_back({engine::Shape::Box, engine::Matrix4(1.0f), {}});
  };
  // Offers the rock for drawing though it has no MeshRenderer. Find gives null until the rock is
  // created, and the first Build below runs before that.
  view.hooks.unrenderedObjects = [](std::vector<std::pair<const engine::GameObject*, engine::Color>>& out) {
    if (auto* rock = engine::GameObject::Find("Rock"))
      out.emplace_back(rock, engine::Color{0.5f, 0.4f, 0.3f, 1});
  };
  engine::RenderFrame frame;
  EXPECT_FALSE(view.Build(frame)) << "no camera and no fallback view";

  auto& cam = engine::GameObject::Create("Camera");
  cam.AddComponent<engine::Camera>().fieldOfView = 45;
  auto& crate = engine::GameObject::Create("Crate");
  crate.AddComponent<engine::MeshRenderer>().color = {1, 0, 0, 1};
  engine::GameObject::Create("Rock");
  auto& hidden = engine::GameObject::Create("Hidden");
  hidden.AddComponent<engine::MeshRenderer>();
  hidden.SetActive(false);
  auto& sparks = engine::GameObject::Create("Sparks").AddComponent<engine::ParticleSystem>();
  rt.Frames(1);
  // Emitted after the frame has run, so no simulation step can age the particles before Build
  // counts them.
  sparks.Emit(7);
  ASSERT_TRUE(view.Build(frame));
  EXPECT_FLOAT_EQ(frame.camera.fieldOfView, 45);
  ASSERT_EQ(frame.items.size(), 1u);  // the crate's box; the rock has no shapes, the hidden one is inactive
  EXPECT_EQ(frame.items[0].color, (engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(frame.particles.size(), 7u);
}

}  // namespace
