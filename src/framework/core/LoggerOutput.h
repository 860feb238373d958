// Outputs (sinks) of the logger and the registry that creates them by kind name. Outputs are called from
// any thread and must be safe for that.
#pragma once

#include "framework/core/LogTypes.h"
#include "framework/core/Severity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel::FilteredLogger::Output {

class ILoggerOutput {
 public:
  virtual ~ILoggerOutput() = default;
  virtual void Log(std::string_view message, std::uint32_t priority, Severity severity,
                   LogContext context) = 0;
  virtual void Log(std::string_view message, std::uint32_t priority, Severity severity) = 0;
};

// The engine console: errors as errors, warnings as warnings, info as ordinary lines; other values write
// nothing. A context object is handed to the console, which links the line to it.
class KovelOutput final : public ILoggerOutput {
 public:
  static constexpr std::string_view kFullName = "Norvel.FilteredLogger.Output.KovelOutput";
  void Log(std::string_view message, std::uint32_t priority, Severity severity, LogContext context) override;
  void Log(std::string_view message, std::uint32_t priority, Severity severity) override;
};

// The process's standard output: one line per message for info, warnings and errors; no context.
class ConsoleOutput final : public ILoggerOutput {
 public:
  static constexpr std::string_view kFullName = "Norvel.FilteredLogger.Output.ConsoleOutput";
  void Log(std::string_view message, std::uint32_t priority, Severity severity, LogContext context) override;
  void Log(std::string_view message, std::uint32_t priority, Severity severity) override;
};

// Output kinds by full name. The two built-in kinds are always known, and so is the old name
// "FilteredLogger.Output.KovelOutput" (the console output).
class OutputKinds {
 public:
  using Factory = std::function<std::shared_ptr<ILoggerOutput>()>;
  static void Register(std::string fullName, Factory factory);
  static void Alias(std::string formerName, std::string_view fullName);
  // The kind's registered full name (following former names); empty when unknown.
  static std::string Resolve(std::string_view name);
  static std::shared_ptr<ILoggerOutput> Create(std::string_view name);  // nullptr when unknown
  static std::vector<std::string> Names();
};

}  // namespace Norvel::FilteredLogger::Output
