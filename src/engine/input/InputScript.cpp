/*
 * Parses input scripts into a list of timed events, or into error messages. Load reads the file
 * and hands its text to Parse, which cuts it into lines, strips comments, checks the time and
 * leaves the rest of the line to ParseEvent. Errors are collected rather than stopping at the
 * first, so one pass reports every bad line, but a single error discards the whole script. Events
 * keep file order with times that never decrease, which InputSystem relies on when it stops at the
 * first event not yet due.
 */
#include "engine/input/InputScript.h"

#include "engine/core/Json.h"
#include "engine/input/Input.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace engine {

namespace {

// The words are views into the line, not copies, so they last only as long as the script text. A
// carriage return counts as white space, so files with Windows line ends parse the same.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The whole word has to be a finite number: "1.5x", "+1", "inf" and "nan" all give nullopt.
// from_chars ignores the locale, so the decimal separator is a point on every machine.
std::optional<double> Number(std::string_view word) {
  double v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Reads one line's event(s) after the time; returns an error text, or "" when fine.
std::string ParseEvent(const std::vector<std::string_view>& w, double time, int line,
                       std::vector<TimedInputEvent>& out) {
  // Needs at least two words; Parse checks that before calling.
  const std::string kind = Lower(w[1]);
  // The count includes the time and the event's kind, hence the 2 taken off in the message: "key"
  // needs 4 words and is reported as taking 2 values.
  auto need = [&](std::size_t count, const char* usage) -> std::string {
    if (w.size() == count) return "";
    return "'" + kind + "' takes " + std::to_string(count - 2) + " values: " + usage;
  };
  auto push = [&](const InputEvent& e) { out.push_back({time, e, line}); };
  // Takes the event by value, so a tap can push it twice with a different `down`. Both copies
  // carry the same time and line number.
  auto pressWord = [&](std::string_view word, InputEvent e) -> std::string {
    const std::string what = Lower(word);
    if (what == "down" || what == "up") {
      e.down = what == "down";
      push(e);
    } else if (what == "tap") {
      e.down = true;
      push(e);
      e.down = false;
      push(e);  // the frame loop shows it up one frame after down
    } else {
      return "expected down, up or tap, got '" + std::string(word) + "'";
    }
    return "";
  };

  InputEvent e;
  if (kind == "key") {
    if (auto err = need(4, "key NAME down|up|tap"); !err.empty()) return err;
    auto key = KeyCodeFromName(w[2]);
    if (!key)
      return "unknown key '" + std::string(w[2]) +
             "' (use names like A, Space, Return, LeftArrow, Alpha1, F1)";
    e.kind = InputEvent::Kind::Key;
    e.key = *key;
    return pressWord(w[3], e);
  }
  if (kind == "button") {
    if (auto err = need(4, "button 0|1|2 down|up|tap"); !err.empty()) return err;
    auto b = Number(w[2]);
    // Compared as doubles before the cast, so "1.0" is accepted while "1.5" is refused instead of
    // being cut to 1.
    if (!b || (*b != 0 && *b != 1 && *b != 2))
      return "mouse button must be 0, 1 or 2, got '" + std::string(w[2]) + "'";
    e.kind = InputEvent::Kind::MouseButton;
    e.button = static_cast<int>(*b);
    return pressWord(w[3], e);
  }
  if (kind == "axis") {
    if (auto err = need(4, "axis NAME VALUE"); !err.empty()) return err;
    const int axis = Input::AxisIndex(w[2]);
    if (axis < 0) return "unknown axis '" + std::string(w[2]) + "' (the axes are Horizontal and Vertical)";
    auto v = Number(w[3]);
    // A value out of range is an error here, not clamped, so a typing mistake shows up before the
    // run.
    if (!v || *v < -1 || *v > 1)
      return "axis value must be a number from -1 to 1, got '" + std::string(w[3]) + "'";
    e.kind = InputEvent::Kind::Axis;
    e.axis = axis;
    e.value = {static_cast<float>(*v), 0};
    push(e);
    return "";
  }
  if (kind == "joystick") {
    if (auto err = need(4, "joystick X Y"); !err.empty()) return err;
    auto x = Number(w[2]);
    auto y = Number(w[3]);
    if (!x || !y || std::fabs(*x) > 1 || std::fabs(*y) > 1)
      return "joystick x and y must be numbers from -1 to 1, got '" + std::string(w[2]) + " " +
             std::string(w[3]) + "'";
    e.kind = InputEvent::Kind::Joystick;
    e.value = {static_cast<float>(*x), static_cast<float>(*y)};
    push(e);
    return "";
  }
  if (kind == "mouse") {
    if (auto err = need(4, "mouse X Y"); !err.empty()) return err;
    auto x = Number(w[2]);
    auto y = Number(w[3]);
    if (!x || !y) return "mouse position must be two numbers (pixels)";
    e.kind = InputEvent::Kind::MouseMove;
    e.value = {static_cast<float>(*x), static_cast<float>(*y)};
    push(e);
    return "";
  }
  if (kind == "touch") {
    if (auto err = need(6, "touch ID began|moved|ended X Y"); !err.empty()) return err;
    auto id = Number(w[2]);
    // "2.0" passes as a whole number, "1.5" does not.
    if (!id || *id != std::floor(*id))
      return "touch id must be a whole number, got '" + std::string(w[2]) + "'";
    const std::string phase = Lower(w[3]);
    if (phase == "began")
      e.phase = TouchPhase::Began;
    else if (phase == "moved")
      e.phase = TouchPhase::Moved;
    else if (phase == "ended")
      e.phase = TouchPhase::Ended;
    else
      return "touch phase must be began, moved or ended, got '" + std::string(w[3]) + "'";
    auto x = Number(w[4]);
    auto y = Number(w[5]);
    if (!x || !y) return "touch position must be two numbers (pixels)";
    e.kind = InputEvent::Kind::Touch;
    e.touchId = static_cast<int>(*id);
    e.value = {static_cast<float>(*x), static_cast<float>(*y)};
    push(e);
    return "";
  }
  return "unknown event '" + std::string(w[1]) + "' (use key, axis, joystick, mouse, button or touch)";
}

}  // namespace

// Errors are appended to the caller's list, which may already hold some; only those added here
// decide the result. Text with no events gives an empty script, not an error.
std::optional<InputScript> InputScript::Parse(std::string_view text, const std::string& sourceName,
                                              std::vector<std::string>& errors) {
  InputScript script;
  const std::size_t errorsBefore = errors.size();
  double previous = 0;
  int lineNumber = 0;
  std::size_t pos = 0;
  // With `<=`, text ending in a newline gets one more pass over an empty line, which is skipped.
  // The loop still ends, because the last line sets pos to size + 1.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    // Cut before the split into words, so a '#' needs no space in front: "key A down#jump" still
    // reads as "key A down".
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto w = Words(line);
    if (w.empty()) continue;
    auto fail = [&](const std::string& message) {
      std::string error = sourceName;
      error += ':';
      error += std::to_string(lineNumber);
      error += ": ";
      error += message;
      errors.push_back(std::move(error));
    };
    auto time = Number(w[0]);
    if (!time || *time < 0) {
      fail("a line starts with its time in seconds (a number >= 0), got '" + std::string(w[0]) + "'");
      continue;
    }
    // Equal times are allowed; such events keep their order in the file.
    if (*time < previous) {
      fail("time " + std::string(w[0]) + " comes before the previous line's; keep the lines in time order");
      continue;
    }
    if (w.size() < 2) {
      fail("nothing after the time (use key, axis, joystick, mouse, button or touch)");
      continue;
    }
    // Moves on even if the event itself turns out bad, so later lines are still checked against
    // this time. Lines refused above leave it alone, so one bad time doesn't cause errors on the
    // lines that follow.
    previous = *time;
    if (auto err = ParseEvent(w, *time, lineNumber, script.events_); !err.empty()) fail(err);
  }
  // Compares counts rather than testing for empty, so errors from an earlier script don't fail
  // this one.
  if (errors.size() != errorsBefore) return std::nullopt;
  return script;
}

// A file that can't be read adds one error without a line number; otherwise the path becomes the
// source name in Parse's messages.
std::optional<InputScript> InputScript::Load(const std::filesystem::path& file,
                                             std::vector<std::string>& errors) {
  // Scripts are small text files; a device or a fifo would never end.
  constexpr std::size_t kMaxScriptBytes = 16u << 20;
  std::string text, error;
  if (!json::ReadText(file, text, error, kMaxScriptBytes)) {
    errors.push_back(file.string() + ": cannot read the input script: " + error);
    return std::nullopt;
  }
  return Parse(text, file.string(), errors);
}

}  // namespace engine
