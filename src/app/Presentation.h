// What a play run shows: the game window (SDL2 + OpenGL) when there is a display, or an offscreen frame on
// EGL when only a screenshot is wanted. It adds the frame's drawing to the runtime's systems, feeds the
// window's devices and the on-screen UI (buttons, joystick) into the engine's input, paces windowed frames
// to the game's target rate and writes the screenshot.
//
// Headless runs without a screenshot still get the UI pointer (scripted mouse clicks press HUD buttons),
// with a screen of the configured size.
#pragma once

#include "engine/core/Event.h"

#include <memory>
#include <string>

namespace engine {
class Runtime;
}

namespace app {

struct PresentationSettings {
  int width = 1280;  // pixels of the window, the offscreen frame and the headless screen
  int height = 720;
  double screenshotAt = -1;  // simulated seconds since the level started; < 0: the end of the run
  bool shadows = true;
  bool uiHelp = true;           // the input help box
  bool drawEveryFrame = false;  // headless: draw every frame offscreen (benchmarks), not only the screenshot

  static PresentationSettings& Current();
  // "WIDTHxHEIGHT", 64..8192 each; "" when fine, else what is wrong.
  static std::string ParseSize(const std::string& text, int& width, int& height);
};

// Time spent per frame, in milliseconds, averaged over the frames drawn.
struct FrameFigures {
  long long frames = 0;  // frames drawn
  double drawMs = 0;     // building the frame, drawing it, the UI
  double presentMs = 0;  // swapping or reading back
  double drawCalls = 0;  // per frame
  double triangles = 0;  // per frame
};

// "" when a screenshot can be written to `file` (its folder exists), else what is wrong; checked before a
// run so that a long run does not end in a refusal.
std::string CheckScreenshotFile(const std::string& file);

class Presentation {
 public:
  Presentation();
  ~Presentation();

  // window: open the game window (false: headless). screenshot: the PNG to write ("" for none).
  // Adds the systems to the runtime. False, with the reason, when the window or the offscreen context
  // cannot be made.
  bool Start(engine::Runtime& runtime, bool window, const std::string& screenshot, std::string& error);

  bool windowed() const;
  // Windowed: takes the window's events; false once the window was closed (or Escape pressed).
  bool PumpEvents();
  // Windowed: sleeps so frames come at the game's target rate; returns the real length of the frame that
  // ends now, in seconds. (The engine's clock does not take it: a window's frames last 1 / target rate
  // there, as headless ones do, so that what a window records replays the same.)
  double PaceFrame();
  // Writes the screenshot when it is still due (the run ended before its time). False, with the reason,
  // when it could not be written.
  bool Finish(std::string& error);
  bool screenshotWritten() const;
  const FrameFigures& figures() const;

  // Raised on the main thread when the application gains (true) or loses (false) the focus, as a phone app
  // goes to the background and comes back: the game window's keyboard focus, or something of the device
  // covering the game (DeviceScreen). The services that pause with the app listen here.
  static engine::Event<bool>& FocusChanged();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace app
