// The built-in outputs (engine console, standard output) and the registry of output kinds.
#include "framework/core/LoggerOutput.h"

#include "engine/core/Console.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace Norvel::FilteredLogger::Output {

// Writes log lines to the engine console or standard output, and creates such outputs by kind
// name. Both outputs choose their action by the exact severity value. The registry is a single
// shared object whose mutex guards two maps, one from full names to factories and one from former
// names to full names. Lookups try the factories first and then the aliases.
void KovelOutput::Log(std::string_view message, std::uint32_t /*priority*/, Severity severity,
                      LogContext context) {
  switch (severity) {
    case Severity::Error:
      engine::Console::Error(message, context.handle);
      break;
    case Severity::Warning:
      engine::Console::Warning(message, context.handle);
      break;
    case Severity::Info:
      engine::Console::Info(message, context.handle);
      break;
    default:
      break;
  }
}

void KovelOutput::Log(std::string_view message, std::uint32_t /*priority*/, Severity severity) {
  switch (severity) {
    case Severity::Error:
      engine::Console::Error(message);
      break;
    case Severity::Warning:
      engine::Console::Warning(message);
      break;
    case Severity::Info:
      engine::Console::Info(message);
      break;
    default:
      break;
  }
}

void ConsoleOutput::Log(std::string_view message, std::uint32_t priority, Severity severity,
                        LogContext /*context*/) {
  Log(message, priority, severity);
}

void ConsoleOutput::Log(std::string_view message, std::uint32_t /*priority*/, Severity severity) {
  // A combined mask such as Warning | Error equals none of the three values, so it writes nothing.
  if (severity != Severity::Info && severity != Severity::Warning && severity != Severity::Error) return;
  // One locked write per line, so lines from several threads never interleave.
  flockfile(stdout);
  // The view need not end in a null character, so its length is passed.
  fwrite(message.data(), 1, message.size(), stdout);
  putc_unlocked('\n', stdout);
  // Flushed under the lock, so the line leaves the buffer at once even when stdout is a pipe.
  fflush(stdout);
  funlockfile(stdout);
}

namespace {

struct Kinds {
  std::mutex mutex;
  std::map<std::string, OutputKinds::Factory, std::less<>> factories;
  std::map<std::string, std::string, std::less<>> aliases;

  Kinds() {
    factories[std::string(KovelOutput::kFullName)] = [] { return std::make_shared<KovelOutput>(); };
    factories[std::string(ConsoleOutput::kFullName)] = [] { return std::make_shared<ConsoleOutput>(); };
    aliases["FilteredLogger.Output.KovelOutput"] = std::string(KovelOutput::kFullName);
    aliases["FilteredLogger.Output.ConsoleOutput"] = std::string(ConsoleOutput::kFullName);
  }
  // The caller must hold the mutex. "FilteredLogger.Output.ConsoleOutput" is no factory name, so
  // its alias yields the full name, which is registered and returned. Only one alias step is
  // followed: an alias of an alias gives an empty string.
  std::string ResolveLocked(std::string_view name) const {
    if (factories.count(name)) return std::string(name);
    if (auto it = aliases.find(name); it != aliases.end() && factories.count(it->second)) return it->second;
    return {};
  }
};

Kinds& TheKinds() {
  // Built on first use, so kinds can be registered even during static initialisation.
  static Kinds kinds;
  return kinds;
}

}  // namespace

void OutputKinds::Register(std::string fullName, Factory factory) {
  auto& k = TheKinds();
  std::lock_guard lock(k.mutex);
  k.factories[std::move(fullName)] = std::move(factory);
}

void OutputKinds::Alias(std::string formerName, std::string_view fullName) {
  auto& k = TheKinds();
  std::lock_guard lock(k.mutex);
  // The target is not checked here; until its kind is registered, the former name resolves to
  // empty.
  k.aliases[std::move(formerName)] = std::string(fullName);
}

std::string OutputKinds::Resolve(std::string_view name) {
  auto& k = TheKinds();
  std::lock_guard lock(k.mutex);
  return k.ResolveLocked(name);
}

std::shared_ptr<ILoggerOutput> OutputKinds::Create(std::string_view name) {
  auto& k = TheKinds();
  // Copied out so that it runs after the lock is released: the mutex is not recursive, and a
  // factory that itself used the registry would deadlock.
  Factory factory;
  {
    std::lock_guard lock(k.mutex);
    auto resolved = k.ResolveLocked(name);
    if (resolved.empty()) return nullptr;
    factory = k.factories.find(resolved)->second;
  }
  return factory ? factory() : nullptr;
}

std::vector<std::string> OutputKinds::Names() {
  auto& k = TheKinds();
  std::lock_guard lock(k.mutex);
  std::vector<std::string> out;
  // The map yields the names in sorted order; former names are not included.
  for (auto& [name, f] : k.factories) out.push_back(name);
  return out;
}

}  // namespace Norvel::FilteredLogger::Output
