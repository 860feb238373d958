// The desktop's stand-in for the phone's screen and focus. What a phone shows over the app (the privacy
// popup, a full-screen ad of the mediation or of the cross promotion, the mediation's debugging screen)
// takes the screen: the application loses the focus (the SDK's pause notification runs) and game time
// stands still until it closes; the game's sound holds where it was and the game gets no keys (only the
// cover's own keys below act) until then, in a window and headless alike (the checks run at every frame's
// end, on the engine's clock). A window that loses the keyboard focus tells the SDK too, but the game goes
// on, so what was recorded in a window replays the same headless.
//
// Keys: Return or Space accept the popup, Escape shows its cancel message (it must be accepted);
// Escape closes a full-screen cross-promotion view and Return clicks it (the mediation's ads take the
// same keys through their own viewer). With nothing over the game Return, and Space unless a tester
// panel owns it, press the first button of the HUD panel on screen; Escape closes the tester overlay.
#pragma once

#include "engine/core/Math.h"
#include "engine/ui/UIPainter.h"

#include <string>

namespace engine {
class Runtime;
}

namespace app {

class DeviceScreen {
 public:
  // Adds the frame's part to the runtime (after the input step); a new run starts focused and uncovered.
  static void Install(engine::Runtime& runtime);

  // What covers the game as of the last frame's end: "privacy_popup", "interstitial", "rewarded",
  // "debugger", "crosspromo_interstitial", "crosspromo_rewarded"; "" when nothing does.
  static std::string Cover();
  // The application has lost the focus: something covers it, or its window lost the keyboard focus.
  static bool ApplicationPaused();
  // The window gained (true) or lost (false) the keyboard focus.
  static void SetWindowFocused(bool focused);

  // Escape in a window: true when it closes something (the caller then does not quit).
  static bool EscapeHandledByScreen();

  // The popup in the frame's overlay, over everything else.
  static void AddTo(engine::UIOverlay& overlay, float screenWidth, float screenHeight);
  // The pointer was released at `p` (pixels, origin bottom left); true when the popup took it.
  static bool Release(engine::Vector2 p, float screenWidth, float screenHeight);
  // The accept button's rectangle for a screen of that size.
  static engine::ScreenRect AcceptButtonRect(float screenWidth, float screenHeight);
};

}  // namespace app
