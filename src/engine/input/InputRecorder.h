// Records the input a run takes in, frame by frame, as an input script: played back with the same level
// and frame rate it gives the same run. Times are the engine clock's seconds since recording started,
// written rounded down to the microsecond so that each event comes due at the frame that took it in.
#pragma once

#include "engine/input/InputEvent.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class InputRecorder {
 public:
  struct Entry {
    double time = 0;
    InputEvent event;
  };

  void Note(double time, const InputEvent& event);
  const std::vector<Entry>& entries() const { return entries_; }
  // A line of comment for the file's head (what the playback needs besides the events); "" for none.
  void SetHeading(std::string text) { heading_ = std::move(text); }

  // The script text (InputScript's format). Events a script cannot express are left out.
  std::string Text() const;
  // Writes the text; returns "" when fine, else what went wrong.
  std::string Save(const std::filesystem::path& file) const;

 private:
  std::vector<Entry> entries_;
  std::string heading_;
};

}  // namespace engine
