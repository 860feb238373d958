// Console lines go to standard error, the log file and the registered sinks, in that order, one at a time.
#include "engine/core/Console.h"

#include "engine/core/Application.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace engine {

namespace {

struct SinkEntry {
  int key;
  Console::Sink fn;
  bool removed = false;  // removal while delivering a line: the entry may be the one being called
};

struct State {
  std::recursive_mutex mutex;  // a sink may log: its line goes to standard error only
  std::vector<SinkEntry> sinks;
  std::vector<SinkEntry> added;  // added while a line was being delivered
  int nextKey = 1;
  int delivering = 0;
  bool quiet = false;
  LogLevel stderrLevel = LogLevel::Info;  // lines below it skip standard error
  bool fileEnabled = true;
  bool fileTried = false;  // opened, or failed to open, since the last CloseLogFile
  std::ofstream file;
  std::filesystem::path filePath;
};

State& S() {
  static State s;
  return s;
}

void OpenFile(State& s) {
  s.fileTried = true;
  s.filePath = Console::LogFilePath();
  std::error_code ec;
  std::filesystem::create_directories(s.filePath.parent_path(), ec);
  s.file.open(s.filePath, std::ios::app);
  if (!s.file && !s.quiet) {
    std::cerr << "warning: the console log file " << s.filePath
              << " cannot be opened; lines go to standard error only\n";
  }
}

std::string Timestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

std::string_view StderrPrefix(LogLevel level) {
  switch (level) {
    case LogLevel::Warning: return "warning: ";
    case LogLevel::Error: return "error: ";
    case LogLevel::Info: break;
  }
  return "";
}

}  // namespace

std::string_view Console::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "Info";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Error: return "Error";
  }
  return "Info";
}

void Console::Info(std::string_view message, Handle context) { Write(LogLevel::Info, message, context); }
void Console::Warning(std::string_view message, Handle context) { Write(LogLevel::Warning, message, context); }
void Console::Error(std::string_view message, Handle context) { Write(LogLevel::Error, message, context); }

void Console::Write(LogLevel level, std::string_view message, Handle context) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.delivering > 0) {
    // Logged from inside a sink: no re-entry into the sinks (that would recurse), but keep the line.
    if (!s.quiet) std::cerr << StderrPrefix(level) << message << '\n';
    return;
  }
  if (!s.quiet && level >= s.stderrLevel) std::cerr << StderrPrefix(level) << message << '\n';
  if (s.fileEnabled && !Application::persistentKeptInMemory()) {
    if (!s.fileTried) OpenFile(s);
    // Each line reaches the file at once, so a run that is killed keeps every line it wrote.
    if (s.file) s.file << Timestamp() << ' ' << LevelName(level) << ": " << message << '\n' << std::flush;
  }
  ++s.delivering;
  for (std::size_t i = 0; i < s.sinks.size(); ++i) {
    if (s.sinks[i].removed) continue;
    try {
      s.sinks[i].fn(level, message, context);
    } catch (...) {
      // A failing sink must not take the logging thread down with it.
    }
  }
  --s.delivering;
  std::erase_if(s.sinks, [](const SinkEntry& e) { return e.removed; });
  if (!s.added.empty()) {
    for (auto& e : s.added) s.sinks.push_back(std::move(e));
    s.added.clear();
  }
}

int Console::AddSink(Sink sink) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  const int key = s.nextKey++;
  if (!sink) return key;
  (s.delivering > 0 ? s.added : s.sinks).push_back({key, std::move(sink), false});
  return key;
}

void Console::RemoveSink(int key) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.added, [key](const SinkEntry& e) { return e.key == key; });
  for (auto& e : s.sinks)
    if (e.key == key) e.removed = true;
  if (s.delivering == 0) std::erase_if(s.sinks, [](const SinkEntry& e) { return e.removed; });
}

void Console::SetQuiet(bool quiet) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.quiet = quiet;
}

void Console::SetStandardErrorLevel(LogLevel lowest) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.stderrLevel = lowest;
}

LogLevel Console::StandardErrorLevel() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.stderrLevel;
}

bool Console::IsQuiet() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.quiet;
}

void Console::SetFileEnabled(bool enabled) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.fileEnabled = enabled;
  if (!enabled) {
    s.file.close();
    s.fileTried = false;
  }
}

std::filesystem::path Console::LogFilePath() { return Application::persistentDataPath() / "Logs" / "console.log"; }

void Console::CloseLogFile() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.file.close();
  s.file.clear();
  s.fileTried = false;
}

void Console::Flush() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.file) s.file.flush();
  std::cerr.flush();
}

}  // namespace engine
