#include "app/InputRecording.h"

#include "engine/core/Console.h"
#include "engine/core/Json.h"
#include "engine/core/Runtime.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSystem.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace app {

namespace {
struct State {
  std::string pending;  // asked for, not started yet
  std::string file;     // of the run being recorded
  std::shared_ptr<engine::InputRecorder> recorder;
  int screenWidth = 0, screenHeight = 0;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

std::string InputRecording::Request(const std::string& file) {
  if (file.empty()) return "--record needs a file name";
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    return "'" + file + "' is a folder; give the file to write the recording to";
  // Try the file now: a run should not play for minutes and then fail to keep its recording. A fifo or a
  // device is refused before it is opened (opening a fifo would wait for a reader).
  if (std::string error; !engine::json::CheckWritableFile(file, error))
    return "cannot write the recording to '" + file + "' (" + error + ")";
  std::ofstream probe(file, std::ios::binary | std::ios::app);
  if (!probe) return "cannot write the recording to '" + file + "' (check the folder exists)";
  S().pending = file;
  return {};
}

void InputRecording::Begin() {
  State& s = S();
  if (s.pending.empty() || !engine::Runtime::Exists()) return;
  auto* input = engine::Runtime::Current().GetSystem<engine::InputSystem>();
  if (!input) return;
  s.file = std::move(s.pending);
  // A moved-from string has no promised content; clearing it makes the request count for one run.
  s.pending.clear();
  s.recorder = std::make_shared<engine::InputRecorder>();
  input->Record(s.recorder);
}

void InputRecording::End() {
  State& s = S();
  if (!s.recorder) return;
  if (engine::Runtime::Exists())
    if (auto* input = engine::Runtime::Current().GetSystem<engine::InputSystem>()) input->Record(nullptr);
  if (s.screenWidth > 0 && s.screenHeight > 0) {
    const std::string size = std::to_string(s.screenWidth) + "x" + std::to_string(s.screenHeight);
    s.recorder->SetHeading("pointer positions are pixels of a " + size + " screen: play back with --window-size " +
                           size);
  }
  const std::string error = s.recorder->Save(s.file);
  if (error.empty())
    engine::Console::Info("play: recorded " + std::to_string(s.recorder->entries().size()) +
                          " input events to " + s.file);
  else
    engine::Console::Error("play: " + error);
  s.recorder.reset();
  s.file.clear();
  s.screenWidth = s.screenHeight = 0;
}

void InputRecording::NoteScreen(int width, int height) {
  State& s = S();
  if (!s.recorder) return;
  s.screenWidth = width;
  s.screenHeight = height;
}

}  // namespace app
