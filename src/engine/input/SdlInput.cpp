/*
 * Translates SDL2 events into calls on Input. FeedSdlEvent picks out the device events, maps keys
 * through KeyFromSdl and buttons through ButtonFromSdl, and sends positions through ToPixels with
 * the scale its caller passes in. Its result tells whether the event was of an input kind, not
 * whether anything was fed: a key without an engine code still returns true.
 */
#include "engine/input/SdlInput.h"

#include "engine/input/Input.h"

#include <SDL2/SDL.h>

namespace engine {

// Letters, digits and F1 to F12 are consecutive in both SDL and the engine's enum, so an offset
// from the first one is enough; SDLK_c is two past SDLK_a and gives C. The other keys need the
// switch. Both Enter keys become Return, so the game can't tell them apart.
std::optional<KeyCode> KeyFromSdl(int k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_UP:
      return KeyCode::UpArrow;
    case SDLK_DOWN:
      return KeyCode::DownArrow;
    case SDLK_LEFT:
      return KeyCode::LeftArrow;
    case SDLK_RIGHT:
      return KeyCode::RightArrow;
    case SDLK_SPACE:
      return KeyCode::Space;
    case SDLK_ESCAPE:
      return KeyCode::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyCode::Return;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_LSHIFT:
      return KeyCode::LeftShift;
    case SDLK_RSHIFT:
      return KeyCode::RightShift;
    case SDLK_LCTRL:
      return KeyCode::LeftControl;
    case SDLK_RCTRL:
      return KeyCode::RightControl;
    case SDLK_LALT:
      return KeyCode::LeftAlt;
    case SDLK_RALT:
      return KeyCode::RightAlt;
    default:
      return std::nullopt;
  }
}

namespace {

// SDL counts y down from the top, so it is subtracted from the drawable's height. With an 800x600
// window and 1600x1200 pixels, (100, 50) becomes (200, 1100). A window size of zero uses a scale
// of 1 to avoid dividing by it.
Vector2 ToPixels(float x, float y, const SdlInputScale& s) {
  const float sx = s.windowWidth > 0 ? s.pixelWidth / s.windowWidth : 1;
  const float sy = s.windowHeight > 0 ? s.pixelHeight / s.windowHeight : 1;
  return {x * sx, s.pixelHeight - y * sy};
}

// SDL numbers the middle button before the right one, the engine after it, so subtracting one
// would swap them. Other buttons give -1 and are not fed.
int ButtonFromSdl(int b) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

bool FeedSdlEvent(const SDL_Event& e, const SdlInputScale& scale) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Auto-repeat of a held key is swallowed; only real changes reach Input.
      if (e.key.repeat) return true;
      if (auto key = KeyFromSdl(e.key.keysym.sym)) Input::FeedKey(*key, e.type == SDL_KEYDOWN);
      return true;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;  // touches come as finger events
      Input::FeedMousePosition(
          ToPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), scale));
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;
      // The position goes in before the button, so the press is queued after the place it happened
      // at.
      Input::FeedMousePosition(
          ToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y), scale));
      if (const int b = ButtonFromSdl(e.button.button); b >= 0)
        Input::FeedMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are fractions of the window.
      const Vector2 p = ToPixels(e.tfinger.x * scale.windowWidth, e.tfinger.y * scale.windowHeight, scale);
      const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
      // SDL's finger ids have 64 bits; the mask keeps the low 31, so the int is never negative.
      Input::FeedTouch(static_cast<int>(e.tfinger.fingerId & 0x7fffffff), phase, p);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace engine
