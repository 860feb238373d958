/*
 * Turns one pointer sample per frame into button clicks, slider values and a joystick direction. A
 * new press is offered to a button, then a slider, then the joystick, and only the first taker
 * gets it. Update recognises presses and releases by comparing the held flag with the one from the
 * previous call.
 */
#include "engine/ui/UIPointer.h"

#include "engine/core/GameObject.h"

#include <algorithm>
#include <cmath>

namespace engine {

void VirtualJoystickPad::Layout(float screenWidth, float screenHeight) {
  // On a 1280x720 screen the radius is 0.12 * 720 = 86.4 pixels; the floor of 30 takes over when
  // the shorter side is below 250.
  radius = std::max(30.0f, 0.12f * std::min(screenWidth, screenHeight));
  centre = {radius * 1.6f, radius * 1.6f};
}

bool VirtualJoystickPad::Captures(Vector2 p) const {
  return enabled && glm::length(p - centre) <= radius * 1.6f;
}

void VirtualJoystickPad::Drag(Vector2 p) {
  Vector2 d = (p - centre) / std::max(1.0f, radius);
  const float len = glm::length(d);
  // A drag of 1.5 radii is cut to length 1, while one of half a radius stays at 0.5.
  if (len > 1) d /= len;
  knob = d;
}

Button* UIPointer::ButtonAt(Vector2 p, float w, float h) {
  Button* found = nullptr;
  for (Button* b : GameObject::FindObjectsOfType<Button>())
    if (b->CanBePressed() && ResolveScreenRect(b->gameObject(), w, h).Contains(p)) found = b;
  return found;
}

Slider* UIPointer::SliderAt(Vector2 p, float w, float h) {
  Slider* found = nullptr;
  for (Slider* s : GameObject::FindObjectsOfType<Slider>())
    if (s->isActiveAndEnabled() && ResolveScreenRect(s->gameObject(), w, h).Contains(p)) found = s;
  return found;
}

void UIPointer::Update(Vector2 p, bool held, float w, float h) {
  joystick.Layout(w, h);
  // The scene is searched only when the pointer moved or changed; a still pointer keeps its button.
  if (!queried_ || p != lastPosition_ || held != wasHeld_) hovered_ = ButtonAt(p, w, h);
  queried_ = true;
  lastPosition_ = p;
  const bool pressedNow = held && !wasHeld_;
  const bool releasedNow = !held && wasHeld_;
  wasHeld_ = held;
  if (pressedNow) {
    // hovered_ is fresh here, because a change of the held flag forces a new search above.
    if (Button* b = hovered_.Get()) {
      pressed_ = b;
    } else if (Slider* s = SliderAt(p, w, h)) {
      dragging_ = s;
    } else if (joystick.Captures(p)) {
      joystick.held = true;
    }
  }
  if (held) {
    if (Slider* s = dragging_.Get()) {
      const ScreenRect r = ResolveScreenRect(s->gameObject(), w, h);
      // A slider at x 100 and 200 wide gives t = 0.25 for a pointer at 150; one without width goes
      // to minValue.
      const float t = r.width > 0 ? std::clamp((p.x - r.x) / r.width, 0.0f, 1.0f) : 0.0f;
      s->SetValue(s->minValue + (s->maxValue - s->minValue) * t);
    }
    if (joystick.held) joystick.Drag(p);
  }
  if (releasedNow) {
    // A press counts only when it ends over the button it began on (dragging off cancels it).
    if (Button* b = pressed_.Get(); b && b == hovered_.Get() && b->Click()) ++clicks_;
    pressed_.Reset();
    dragging_.Reset();
    joystick.held = false;
    joystick.knob = {0, 0};
  }
  if (!joystick.enabled) {
    joystick.held = false;
    joystick.knob = {0, 0};
  }
}

}  // namespace engine
