// Scripted input for headless runs and tests: a text file of timed input events, one per line.
//
//   # seconds  what
//   0.0   axis Horizontal 1        # analog value of an axis, -1..1
//   2.5   key Space down           # key names as KeyCodeName writes them (any case): A, Space, LeftArrow, F1
//   2.6   key Space up
//   3.0   key Return tap           # down, and up again one frame later
//   4.0   axis Horizontal 0
//   5.0   joystick 0.5 -1          # the on-screen joystick, x and y in -1..1
//   6.0   mouse 100 200            # pointer position in pixels
//   6.0   button 0 down            # mouse buttons 0 (left), 1 (right), 2 (middle); down, up or tap
//   7.0   touch 1 began 100 200    # touch id, began|moved|ended, position in pixels
//
// Times are seconds on the engine clock since the script started playing (the simulated time of a
// headless run, not changed by the game's time scale), in non-decreasing order. Events due at a frame are
// applied at its start, in file order. Blank lines and text after '#' are ignored.
#pragma once

#include "engine/input/InputEvent.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct TimedInputEvent {
  double time = 0;  // seconds since the script started
  InputEvent event;
  int line = 0;  // in the source text, for messages
};

class InputScript {
 public:
  // Parses the text; every bad line adds an error "<source>:<line>: <what is wrong>". On any error the
  // result is empty.
  static std::optional<InputScript> Parse(std::string_view text, const std::string& sourceName,
                                          std::vector<std::string>& errors);
  static std::optional<InputScript> Load(const std::filesystem::path& file, std::vector<std::string>& errors);

  const std::vector<TimedInputEvent>& events() const { return events_; }
  double duration() const { return events_.empty() ? 0.0 : events_.back().time; }

 private:
  std::vector<TimedInputEvent> events_;
};

}  // namespace engine
