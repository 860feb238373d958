// What one frame draws, in plain data: the view, the lit objects, the particles and the light. The scene
// view fills it from the scene's components; the renderer draws it. Tests and benchmarks can build one by
// hand.
#pragma once

#include "engine/core/Math.h"

#include <memory>
#include <vector>

namespace engine {

class Mesh;

struct CameraView {
  Vector3 position{0, 2, -10};
  Quaternion rotation{1, 0, 0, 0};  // looks along its +z, +y up
  float fieldOfView = 60;           // vertical, degrees
  float nearClipPlane = 0.3f;       // metres
  float farClipPlane = 1000;        // metres
  Color backgroundColor{0.55f, 0.72f, 0.9f, 1};

  // Left-handed view and projection (z into the screen), OpenGL clip space.
  Matrix4 ViewMatrix() const;
  Matrix4 ProjectionMatrix(float aspect) const;
};

// Built-in unit shapes: a box of size 1, a sphere of radius 1, a cylinder of radius 1 and height 1 along y,
// all centred on the origin.
enum class Shape { Mesh, Box, Sphere, Cylinder };

struct DrawItem {
  Shape shape = Shape::Box;
  std::shared_ptr<const Mesh> mesh;  // Shape::Mesh
  Matrix4 model{1.0f};               // local to world
  Color color{0.8f, 0.8f, 0.8f, 1};
  bool castShadows = true;
};

struct ParticleDraw {
  Vector3 position{0, 0, 0};
  float size = 0.1f;  // metres, edge of the little cube drawn
  Color color{1, 1, 1, 1};
};

struct RenderFrame {
  CameraView camera;
  std::vector<DrawItem> items;
  std::vector<ParticleDraw> particles;
  Vector3 towardsLight{-0.5f, 0.75f, 0.45f};  // direction from the scene to the sun
  bool ground = true;                         // an endless plane under everything
  float groundHeight = -0.01f;                // metres
  Color groundColor{0.85f, 0.72f, 0.5f, 1};   // sand
  bool shadows = true;

  void Clear() {
    items.clear();
    particles.clear();
  }
};

struct RenderStats {
  int drawCalls = 0;  // of the frame, shadow pass included
  long long triangles = 0;
  int items = 0;
  int particles = 0;
};

}  // namespace engine
