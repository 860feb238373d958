// The pointer side of the screen UI: presses buttons (a press and release over the same pressable button
// clicks it), drags sliders, and works the on-screen joystick. Pure state: the window feeds it the pointer
// (mouse, or the first touch) once per frame, in screen pixels with the origin at the bottom left.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/ui/UI.h"

namespace engine {

// A stick drawn at the bottom left: pressing near it and dragging gives a direction of length up to 1.
struct VirtualJoystickPad {
  bool enabled = true;
  Vector2 centre{0, 0};  // pixels
  float radius = 80;     // pixels: a drag this far gives 1
  bool held = false;
  Vector2 knob{0, 0};  // -1..1 each, length at most 1

  // The pad's place on a screen of that size.
  void Layout(float screenWidth, float screenHeight);
  bool Captures(Vector2 p) const;  // a press here takes the stick
  void Drag(Vector2 p);
};

class UIPointer {
 public:
  // Call once per frame with where the pointer is and whether it is held.
  void Update(Vector2 position, bool held, float screenWidth, float screenHeight);

  VirtualJoystickPad joystick;
  // The button under the pointer when it last moved or changed (for highlighting), or null.
  Button* hovered() const { return hovered_.Get(); }
  Button* pressed() const { return pressed_.Get(); }
  int clicks() const { return clicks_; }  // buttons clicked so far

  // The topmost pressable button / slider at p (the last in scene order), or null.
  static Button* ButtonAt(Vector2 p, float screenWidth, float screenHeight);
  static Slider* SliderAt(Vector2 p, float screenWidth, float screenHeight);

 private:
  WeakRef<Button> hovered_;
  WeakRef<Button> pressed_;
  WeakRef<Slider> dragging_;
  bool wasHeld_ = false;
  bool queried_ = false;
  Vector2 lastPosition_{0, 0};
  int clicks_ = 0;
};

}  // namespace engine
