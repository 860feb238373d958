// The engine's log: info, warning and error lines to standard error and to <persistent>/Logs/console.log,
// written through line by line.
// Thread-safe. Tests observe it through sinks and may silence standard error.
#pragma once

#include "engine/core/Handle.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Console {
 public:
  // `context` names the object the line is about (null when none); sinks receive it.
  static void Info(std::string_view message, Handle context = {});
  static void Warning(std::string_view message, Handle context = {});
  static void Error(std::string_view message, Handle context = {});
  static void Write(LogLevel level, std::string_view message, Handle context = {});

  // Sinks are called for every line, on the writing thread, under the console's lock: a sink must not
  // block on another thread that logs. Sinks may add and remove sinks (taking effect from the next line).
  using Sink = std::function<void(LogLevel level, std::string_view message, Handle context)>;
  static int AddSink(Sink sink);  // returns the key for RemoveSink
  static void RemoveSink(int key);

  static void SetQuiet(bool quiet);  // true: nothing to standard error (sinks and the file still get lines)
  static bool IsQuiet();
  // The lowest level that also goes to standard error (default Info: every line); lower ones still reach
  // the file and the sinks.
  static void SetStandardErrorLevel(LogLevel lowest);
  static LogLevel StandardErrorLevel();
  static void SetFileEnabled(bool enabled);  // false: no log file (tests that leave no traces)

  // The log file follows Application::persistentDataPath(); it is opened at the first line after a change.
  static std::filesystem::path LogFilePath();
  static void CloseLogFile();  // the next line reopens it, at the current persistent folder
  static void Flush();

  static std::string_view LevelName(LogLevel level);  // "Info", "Warning", "Error"
};

}  // namespace engine
