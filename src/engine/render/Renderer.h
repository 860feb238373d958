// A small forward renderer on OpenGL 3.3 core: a sky gradient, an endless ground plane, flat-shaded lit
// objects with one colour each, a sun with a shadow map, fog towards the horizon and particle cubes.
// Meshes are uploaded on first use and again when their version changes (dents).
#pragma once

#include "engine/render/RenderFrame.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Needs a current OpenGL 3.3 core context. False (and why) when the shaders do not build.
  bool Init(std::string& error);
  // Draws the frame into the bound framebuffer of the given size.
  void Draw(const RenderFrame& frame, int width, int height);

  const RenderStats& stats() const { return stats_; }
  // Projection times view of the last frame drawn (world to clip space).
  const Matrix4& viewProjection() const { return viewProjection_; }
  int shadowMapSize = 1024;  // texels per side; 0 turns shadows off

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  RenderStats stats_;
  Matrix4 viewProjection_{1.0f};
};

// World point to window pixels (origin bottom left); false when it lies behind the camera.
bool WorldToScreen(const Matrix4& viewProjection, const Vector3& world, float width, float height,
                   Vector2& out);

}  // namespace engine
