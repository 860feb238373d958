// Collects the console's error lines for the duration of a test.
#pragma once

#include "engine/core/Console.h"

#include <mutex>
#include <string>
#include <vector>

// Records console lines of every level through a sink that lives as long as the object, and hands
// out only the errors, under a mutex so that lines may arrive from other threads.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    key_ = engine::Console::AddSink([this](engine::LogLevel level, std::string_view message, engine::Handle) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(message)});
    });
  }
  ~ConsoleCapture() { engine::Console::RemoveSink(key_); }
  // The sink holds this object's address and the key is removed once, so a copy would break both.
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::vector<std::string> Errors() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& l : lines_)
      if (l.level == engine::LogLevel::Error) out.push_back(l.text);
    return out;
  }

 private:
  struct Line {
    engine::LogLevel level;
    std::string text;
  };
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  int key_ = 0;
};
