/*
 * Translates between key codes and their text names, for input scripts that are written and read
 * back. Writing uses one name per code, taken from a table indexed by the code's number, while
 * reading also accepts aliases and single digits. Both directions share that table, so a name that
 * is written reads back as the same key.
 */
#include "engine/input/KeyCode.h"

#include <array>
#include <cctype>
#include <string>

namespace engine {

namespace {

// Entry i names the code with value i, so the order must follow the enum exactly: "A" is at 1 and
// "Alpha0" at 27. A key added to the enum needs its name at the same place here.
constexpr std::array<std::string_view, kKeyCodeCount> kNames = {
    "",           "A",         "B",          "C",           "D",
    "E",          "F",         "G",          "H",           "I",
    "J",          "K",         "L",          "M",           "N",
    "O",          "P",         "Q",          "R",           "S",
    "T",          "U",         "V",          "W",           "X",
    "Y",          "Z",         "Alpha0",     "Alpha1",      "Alpha2",
    "Alpha3",     "Alpha4",    "Alpha5",     "Alpha6",      "Alpha7",
    "Alpha8",     "Alpha9",    "UpArrow",    "DownArrow",   "LeftArrow",
    "RightArrow", "Space",     "Escape",     "Return",      "Tab",
    "Backspace",  "LeftShift", "RightShift", "LeftControl", "RightControl",
    "LeftAlt",    "RightAlt",  "F1",         "F2",          "F3",
    "F4",         "F5",        "F6",         "F7",          "F8",
    "F9",         "F10",       "F11",        "F12"};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

struct Alias {
  std::string_view name;
  KeyCode key;
};
// Accepted when reading only; KeyCodeName gives "UpArrow", not "Up".
constexpr Alias kAliases[] = {{"Up", KeyCode::UpArrow},     {"Down", KeyCode::DownArrow},
                              {"Left", KeyCode::LeftArrow}, {"Right", KeyCode::RightArrow},
                              {"Enter", KeyCode::Return},   {"Esc", KeyCode::Escape}};

}  // namespace

std::string_view KeyCodeName(KeyCode key) {
  const int i = static_cast<int>(key);
  return i >= 0 && i < kKeyCodeCount ? kNames[static_cast<std::size_t>(i)] : std::string_view();
}

std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // Starts at 1 to pass over None, whose name is empty.
  for (int i = 1; i < kKeyCodeCount; ++i)
    if (EqualsNoCase(name, kNames[static_cast<std::size_t>(i)])) return static_cast<KeyCode>(i);
  for (const Alias& a : kAliases)
    if (EqualsNoCase(name, a.name)) return a.key;
  // The digits follow each other in the enum, so "7" gives Alpha0 + 7, which is Alpha7.
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[0] - '0'));
  return std::nullopt;
}

}  // namespace engine
