// Keys the game and its tools read: letters, digits of the main row, arrows, a few control keys, F-keys.
#pragma once

#include <optional>
#include <string_view>

namespace engine {

// clang-format off
enum class KeyCode : int {
  None = 0,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  Space, Escape, Return, Tab, Backspace,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count  // not a key: the number of codes
};
// clang-format on

inline constexpr int kKeyCodeCount = static_cast<int>(KeyCode::Count);

// "A", "Alpha1", "LeftArrow", "F5", ... ("" for None).
std::string_view KeyCodeName(KeyCode key);
// The name as KeyCodeName writes it, in any letter case; also "Up", "Down", "Left", "Right", "Enter", "Esc"
// and the single digits "0".."9".
std::optional<KeyCode> KeyCodeFromName(std::string_view name);

}  // namespace engine
