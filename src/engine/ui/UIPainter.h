// Draws the screen UI over the 3D frame through Dear ImGui's draw lists: images (filled ones show their
// fill), texts in DejaVu Sans, buttons (lit while hovered), sliders, the on-screen joystick, floating
// labels at screen points (damage numbers) and a few lines of help. Needs a current OpenGL 3.3 context;
// the draw lists are turned into GL calls here, so no platform back end is involved and offscreen frames
// look the same as windowed ones.
#pragma once

#include "engine/core/Math.h"
#include "engine/ui/UI.h"
#include "engine/ui/UIPointer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct ScreenLabel {
  Vector2 position{0, 0};  // pixels, origin bottom left: the label's centre
  std::string text;
  Color color{1, 1, 1, 1};
  float size = 28;  // pixels
};

// A picture in memory drawn into a screen rectangle (a video's current frame): RGBA rows from the top.
// Uploaded again when `version` changes. Without pixels it is a plain rectangle of its tint.
struct ScreenImage {
  const void* key = nullptr;  // who shows it; the same key keeps its texture from frame to frame
  std::uint64_t version = 0;
  int width = 0, height = 0;
  const std::uint8_t* rgba = nullptr;
  ScreenRect rect;
  Color tint{1, 1, 1, 1};
};

struct UIOverlay {
  std::vector<ScreenImage> images;     // drawn first
  std::vector<ScreenLabel> labels;     // drawn under the UI components
  std::vector<ScreenImage> aboveImages;  // drawn last, over the UI and the help (full-screen ads)
  std::vector<ScreenLabel> aboveLabels;
  std::vector<std::string> helpLines;  // top right, small
  std::string banner;                  // top centre, large (empty: none)
  const UIPointer* pointer = nullptr;  // hover highlight and the joystick (null: neither)
  bool showJoystick = false;
};

class UIPainter {
 public:
  static constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr const char* kBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

  UIPainter();
  ~UIPainter();
  UIPainter(const UIPainter&) = delete;
  UIPainter& operator=(const UIPainter&) = delete;

  // Creates the ImGui context and the font texture. A missing font falls back to ImGui's own (with a
  // warning); false only when the GL objects cannot be made.
  bool Init(std::string& error);
  // Draws the active UI components of the loaded scenes and the overlay into the bound framebuffer.
  void Paint(float width, float height, float deltaSeconds, const UIOverlay& overlay);

  // Reads the picture of an Image's sprite (a resource path): RGBA rows from the top. Unset, or false,
  // draws the image as a plain rectangle of its colour.
  using SpriteLoader =
      std::function<bool(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgba)>;
  SpriteLoader spriteLoader;

  int drawCalls() const { return drawCalls_; }
  long long triangles() const { return triangles_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int drawCalls_ = 0;
  long long triangles_ = 0;
  static constexpr float kLabelGap = 2;  // pixels between stacked floating labels
  std::vector<ScreenRect> labelRects_;   // kept between frames: no allocation once warm
};

}  // namespace engine
