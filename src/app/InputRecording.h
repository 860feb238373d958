// `play --record FILE`: the run's input is written to FILE as an input script when the run ends, so
// `play --input FILE` plays the same run again.
#pragma once

#include <string>

namespace app {

class InputRecording {
 public:
  // Asks for a recording of the next run into `file`; returns "" when fine, else why the file cannot be
  // written (its folder is missing, ...).
  static std::string Request(const std::string& file);
  // Start-up and shut-down of a run: attach the recorder to the run's input, then write the file.
  static void Begin();
  static void End();
  // The screen the run's pointer positions are pixels of (the window's drawn size, or --window-size
  // headless); the recording names it, as a playback with another size clicks elsewhere.
  static void NoteScreen(int width, int height);
};

}  // namespace app
