// One change of an input device, as the live source (window events) and scripted runs deliver it.
#pragma once

#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct InputEvent {
  enum class Kind { Key, MouseButton, MouseMove, Axis, Joystick, Touch };
  Kind kind = Kind::Key;
  KeyCode key = KeyCode::None;           // Key
  int button = 0;                        // MouseButton: 0 left, 1 right, 2 middle
  bool down = false;                     // Key, MouseButton
  int axis = 0;                          // Axis: index into Input's axis table (Input::AxisIndex)
  Vector2 value{0, 0};                   // Axis (x only), Joystick, MouseMove and Touch positions (pixels)
  int touchId = 0;                       // Touch
  TouchPhase phase = TouchPhase::Began;  // Touch: Began, Moved or Ended/Canceled
};

}  // namespace engine
