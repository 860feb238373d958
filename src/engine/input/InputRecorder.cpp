/*
 * Turns noted input events into script text that InputScript::Parse can read back. Note appends
 * entries, Text formats them through Words in the order they came, and Save writes that same text
 * to a file. Times must not decrease from one Note to the next, because the parser refuses a line
 * earlier than the one before it.
 */
#include "engine/input/InputRecorder.h"

#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace engine {

namespace {

std::string Number(double v, const char* format = "%.6g") {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// One script line after the time, or "" for an event the format has no words for.
std::string Words(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Key:
      return "key " + std::string(KeyCodeName(e.key)) + (e.down ? " down" : " up");
    case InputEvent::Kind::MouseButton:
      return "button " + std::to_string(e.button) + (e.down ? " down" : " up");
    case InputEvent::Kind::MouseMove:
      return "mouse " + Number(e.value.x) + " " + Number(e.value.y);
    case InputEvent::Kind::Axis: {
      const std::string_view name = Input::AxisName(e.axis);
      if (name.empty()) return {};
      // Nine significant digits are enough for a float to read back as the same value.
      return "axis " + std::string(name) + " " + Number(e.value.x, "%.9g");
    }
    case InputEvent::Kind::Joystick:
      return "joystick " + Number(e.value.x, "%.9g") + " " + Number(e.value.y, "%.9g");
    case InputEvent::Kind::Touch: {
      // Canceled falls through to "ended", since a script has no word of its own for it.
      const char* phase = e.phase == TouchPhase::Began        ? "began"
                          : e.phase == TouchPhase::Moved      ? "moved"
                          : e.phase == TouchPhase::Stationary ? nullptr
                                                              : "ended";
      if (!phase) return {};
      return "touch " + std::to_string(e.touchId) + " " + phase + " " + Number(e.value.x) + " " +
             Number(e.value.y);
    }
  }
  return {};
}

}  // namespace

void InputRecorder::Note(double time, const InputEvent& event) { entries_.push_back({time, event}); }

// A time of 1/60 s is written as 0.016666. Rounded to nearest it would be 0.016667, past that
// frame's clock by more than InputSystem's tolerance, and the event would play one frame late.
std::string InputRecorder::Text() const {
  std::string out = "# seconds  event (recorded)\n";
  if (!heading_.empty()) out += "# " + heading_ + "\n";
  for (const Entry& e : entries_) {
    const std::string words = Words(e.event);
    if (words.empty()) continue;
    // Rounded down: the frame that took the event in is the first whose clock reaches the written time.
    out += Number(std::floor(e.time * 1e6) / 1e6, "%.6f") + "  " + words + "\n";
  }
  return out;
}

std::string InputRecorder::Save(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return "cannot write the recording to '" + file.string() + "' (check the folder exists)";
  out << Text();
  // Pushes buffered text out now, so that a failed write shows in the check below.
  out.flush();
  if (!out) return "writing the recording to '" + file.string() + "' failed";
  return {};
}

}  // namespace engine
