// The frame's input: keys, the "Horizontal" and "Vertical" axes (raw and smoothed), the pointer, touches and
// the on-screen joystick. InputSystem updates it at the start of every frame from the queued events (window
// events fed through Feed*, and scripted input); everything read during a frame sees the same state.
//
// Edges: a key that goes down and up between two frames is still seen down for one frame and up in the
// next; changes of one key never collapse within a frame.
// Axes: raw is -1, 0 or 1 from the keys (A/D and the left/right arrows; W/S and the down/up arrows), or a fed
// analog value when its magnitude is larger. The smoothed value moves towards raw at 3 units per second and
// falls back to 0 at 3 units per second; pressing the opposite direction snaps it to 0 first.
// Reads are main-thread only; Feed* may be called from any thread.
#pragma once

#include "engine/core/Math.h"
#include "engine/input/InputEvent.h"
#include "engine/input/KeyCode.h"

#include <functional>
#include <string_view>
#include <vector>

namespace engine {

struct Touch {
  int fingerId = 0;
  Vector2 position{0, 0};       // pixels, origin bottom-left
  Vector2 deltaPosition{0, 0};  // since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

// Tuning of a smoothed axis (the digital-key behaviour of a mainstream engine).
struct AxisSettings {
  float sensitivity = 3.0f;  // units per second towards a pressed direction
  float gravity = 3.0f;      // units per second back to 0 when released
  bool snap = true;          // the opposite direction jumps to 0 first
};

class Input {
 public:
  static constexpr std::string_view kHorizontal = "Horizontal";
  static constexpr std::string_view kVertical = "Vertical";
  static constexpr int kMouseButtonCount = 3;

  static bool GetKey(KeyCode key);      // held this frame
  static bool GetKeyDown(KeyCode key);  // went down at this frame's start
  static bool GetKeyUp(KeyCode key);    // went up at this frame's start
  static bool anyKey();
  static bool anyKeyDown();

  // -1..1. An axis that does not exist reads 0 and is reported on the console once.
  static float GetAxis(std::string_view axisName);
  static float GetAxisRaw(std::string_view axisName);
  static int AxisIndex(std::string_view axisName);  // -1 when there is no such axis
  static std::string_view AxisName(int index);      // "" when there is no such axis

  static Vector2 mousePosition();  // pixels, origin bottom-left
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);

  static int touchCount();
  static Touch GetTouch(int index);  // 0 <= index < touchCount()
  static const std::vector<Touch>& touches();

  // The on-screen joystick, fed by the UI: each component clamped to -1..1.
  static void SetVirtualJoystick(float x, float y);
  static void SetVirtualJoystick(Vector2 value) { SetVirtualJoystick(value.x, value.y); }
  static Vector2 virtualJoystick();

  // Live source (the window's events): queued, applied at the next frame's start. Any thread.
  static void FeedKey(KeyCode key, bool down);
  static void FeedMouseButton(int button, bool down);
  static void FeedMousePosition(Vector2 pixels);
  static void FeedAxis(std::string_view axisName, float value);  // analog value of an axis, clamped to -1..1
  static void FeedTouch(int fingerId, TouchPhase phase, Vector2 pixels);
  static void Feed(const InputEvent& event);
  // Called on the main thread with every queued event as the frame takes it in, in order (recording).
  // Empty to stop.
  static void SetObserver(std::function<void(const InputEvent&)> observer);

  static AxisSettings axisSettings();
  static void SetAxisSettings(const AxisSettings& settings);

  // Applies the queued events and advances the axes by `unscaledDeltaTime`. InputSystem calls it once per
  // frame; tests may call it directly.
  static void Update(float unscaledDeltaTime);
  // Everything released, queues emptied, settings back to the defaults, the game uncovered.
  static void Reset();

  // While something of the device covers the game (a popup, a full-screen ad) the game has no keys, as an
  // app without the focus: key reads give nothing held, down or up, the axes read 0 and the on-screen
  // joystick is centred. The pointer and touches still go to the screen (the cover takes its clicks).
  // The keys go on in the background, so a key held when the cover closes reads held from then on.
  static void SetGameCovered(bool covered);
  static bool gameCovered();
  // Reads made while one of these lives see the keys whether or not the game is covered: what covers the
  // game reads its own keys (Escape, Return, ...) inside one. Main thread only.
  class CoverReads {
   public:
    CoverReads();
    ~CoverReads();
    CoverReads(const CoverReads&) = delete;
    CoverReads& operator=(const CoverReads&) = delete;
  };

 private:
  static std::function<void(const InputEvent&)>& Observer();
};

}  // namespace engine
