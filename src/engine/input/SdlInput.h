// The window's devices into the engine's input: keys, mouse buttons and motion, and touches from SDL2
// events, converted to the engine's key codes and to pixels with the origin at the bottom left.
#pragma once

#include "engine/input/KeyCode.h"

#include <optional>

union SDL_Event;

namespace engine {

// The engine's key for an SDL key code (SDL_Keycode), if it has one.
std::optional<KeyCode> KeyFromSdl(int sdlKeycode);

struct SdlInputScale {
  float windowWidth = 1, windowHeight = 1;  // window size in the units events use
  float pixelWidth = 1, pixelHeight = 1;    // the drawable's pixels
};

// Feeds one event to Input (queued for the next frame); false when the event is not an input device's.
bool FeedSdlEvent(const SDL_Event& event, const SdlInputScale& scale);

}  // namespace engine
