// The framework's log front. Every service writes its diagnostics through it:
//
//   Norvel::Log::Info("[CP] queue loaded");
//   Norvel::Log::Warning("slow answer", 2);                      // priority 2
//   Norvel::Log::ErrorFormat("Request {0} failed: {1}", id, reason);
//   Norvel::Log::Info([&] { return ExpensiveDump(); });           // built only if some output takes it
//
// The text is written exactly as given (formatted lines after composite formatting); nothing is added.
// A line's category is the calling function (namespace, type and name, "Norvel.Assets.AssetsService.Load")
// and is taken from the call site only when a filter has category rules. Safe from any thread.
#pragma once

#include "framework/core/LogTypes.h"
#include "framework/core/MessageArgs.h"
#include "framework/core/Severity.h"
#include "framework/core/SourceLocation.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <type_traits>

namespace Norvel {

namespace FilteredLogger {
// Bumped whenever any logger's list or its automatic-categories flag changes: call-site decisions
// remembered before are then worked out again.
extern std::atomic<std::uint64_t> gDecisionGeneration;

// What the process's logger decided for one call site (its function) and list: for info, warning and
// error, the least priority a call needs to be written by some output (kNever: by none).
struct SiteDecision {
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};
  const char* function = nullptr;
  std::uint64_t generation = 0;
  std::uint64_t leastPriority[3] = {0, 0, 0};
};
inline constexpr std::size_t kSiteDecisions = 256;
// Per thread, so remembering takes no lock; a site's function name is one string in the binary, so its
// address names the site.
inline constinit thread_local SiteDecision tSiteDecisions[kSiteDecisions] = {};
}  // namespace FilteredLogger

namespace FilteredLogger {
class Logger;
namespace Config {
class ILoggerOutputConfig;
}
}  // namespace FilteredLogger

class Log {
 public:
  using Severity = FilteredLogger::Severity;
  using LogContext = FilteredLogger::LogContext;
  using LogMessage = FilteredLogger::LogMessage;
  using LogFormat = FilteredLogger::LogFormat;
  using MessageBuilder = FilteredLogger::MessageBuilder;
  using FormatArg = FilteredLogger::FormatArg;
  using SourceLocation = FilteredLogger::SourceLocation;

  static constexpr std::string_view kFullName = "Norvel.Log";

  // Info, Warning and Error each take (message), (message, priority), (message, context) and
  // (message, priority, context), the same four with a builder, and the Format forms with a leading
  // priority, context, or both.
#define NORVEL_LOG_SEVERITY_FORMS(Name, Sev)                                                            \
  static void Name(LogMessage m) { Write(Sev, m.text, 0, {}, m.where); }                                \
  static void Name(LogMessage m, std::uint32_t priority) { Write(Sev, m.text, priority, {}, m.where); } \
  static void Name(LogMessage m, LogContext c) { Write(Sev, m.text, 0, c, m.where); }                   \
  static void Name(LogMessage m, std::uint32_t priority, LogContext c) {                                \
    Write(Sev, m.text, priority, c, m.where);                                                           \
  }                                                                                                     \
  static void Name(const MessageBuilder& b) { Build(Sev, b, 0, {}); }                                   \
  static void Name(const MessageBuilder& b, std::uint32_t priority) { Build(Sev, b, priority, {}); }    \
  static void Name(const MessageBuilder& b, LogContext c) { Build(Sev, b, 0, c); }                      \
  static void Name(const MessageBuilder& b, std::uint32_t priority, LogContext c) {                     \
    Build(Sev, b, priority, c);                                                                         \
  }                                                                                                     \
  template <class... A>                                                                                 \
  static void Name##Format(LogFormat f, const A&... a) {                                                \
    Format(Sev, 0, {}, f, a...);                                                                        \
  }                                                                                                     \
  template <class... A>                                                                                 \
  static void Name##Format(std::uint32_t priority, LogFormat f, const A&... a) {                        \
    Format(Sev, priority, {}, f, a...);                                                                 \
  }                                                                                                     \
  template <class... A>                                                                                 \
  static void Name##Format(LogContext c, LogFormat f, const A&... a) {                                  \
    Format(Sev, 0, c, f, a...);                                                                         \
  }                                                                                                     \
  template <class... A>                                                                                 \
  static void Name##Format(std::uint32_t priority, LogContext c, LogFormat f, const A&... a) {          \
    Format(Sev, priority, c, f, a...);                                                                  \
  }

  NORVEL_LOG_SEVERITY_FORMS(Info, Severity::Info)
  NORVEL_LOG_SEVERITY_FORMS(Warning, Severity::Warning)
  NORVEL_LOG_SEVERITY_FORMS(Error, Severity::Error)
#undef NORVEL_LOG_SEVERITY_FORMS

  // The process's logger, created on first use (with the framework's configuration loader).
  static FilteredLogger::Logger& Logger();
  // False while the logger is being created (a line written then goes to the outputs made so far).
  static bool IsCreated();

  static bool AutogenerateCategories();
  static void SetAutogenerateCategories(bool value);
  static void AddConfig(FilteredLogger::Config::ILoggerOutputConfig& config);
  static void RemoveConfig(const FilteredLogger::Config::ILoggerOutputConfig& config);

  // Whether a line would be written: against the default output configuration, or against the entry of
  // `config` (true when that configuration is not loaded). The category is the caller's.
  static bool CanDisplayLog(Severity severity, SourceLocation w = SourceLocation::current()) {
    return CanDisplayLog(0, severity, w);
  }
  static bool CanDisplayLog(std::uint32_t priority, Severity severity,
                            SourceLocation w = SourceLocation::current());
  static bool CanDisplayLog(const FilteredLogger::Config::ILoggerOutputConfig& config, Severity severity,
                            SourceLocation w = SourceLocation::current()) {
    return CanDisplayLog(config, 0, severity, w);
  }
  static bool CanDisplayLog(const FilteredLogger::Config::ILoggerOutputConfig& config, std::uint32_t priority,
                            Severity severity, SourceLocation w = SourceLocation::current());

 private:
  // A call whose site's decision is remembered costs a table look-up before it is dropped or written;
  // any other asks the logger first (which is then remembered for the next call).
  enum class Remembered { Unknown, Drop, Write };
  static Remembered Recall(Severity s, std::uint32_t priority, const SourceLocation& where) {
    const auto bit = static_cast<std::uint32_t>(s);
    const int k = bit == 1 ? 0 : bit == 2 ? 1 : bit == 4 ? 2 : -1;
    if (k < 0) return Remembered::Unknown;
    const char* fn = where.function_name();
    const FilteredLogger::SiteDecision& d =
        FilteredLogger::tSiteDecisions[(reinterpret_cast<std::uintptr_t>(fn) >> 4) %
                                       FilteredLogger::kSiteDecisions];
    if (d.function != fn ||
        d.generation != FilteredLogger::gDecisionGeneration.load(std::memory_order_acquire))
      return Remembered::Unknown;
    return priority < d.leastPriority[k] ? Remembered::Drop : Remembered::Write;
  }
  static void Write(Severity s, std::string_view text, std::uint32_t priority, LogContext c,
                    const SourceLocation& where) {
    if (const Remembered r = Recall(s, priority, where); r != Remembered::Drop)
      WriteDecided(s, text, priority, c, where, r == Remembered::Write);
  }
  static void Build(Severity s, const MessageBuilder& b, std::uint32_t priority, LogContext c) {
    if (const Remembered r = Recall(s, priority, b.where()); r != Remembered::Drop)
      BuildDecided(s, b, priority, c, r == Remembered::Write);
  }
  static void WriteFormat(Severity s, const FilteredLogger::MessageArgs& m, std::uint32_t priority,
                          LogContext c, const SourceLocation& where) {
    if (const Remembered r = Recall(s, priority, where); r != Remembered::Drop)
      WriteFormatDecided(s, m, priority, c, where, r == Remembered::Write);
  }
  // `passes`: the site's remembered decision already says the call is written by some output.
  static void WriteDecided(Severity s, std::string_view text, std::uint32_t priority, LogContext c,
                           const SourceLocation& where, bool passes);
  static void BuildDecided(Severity s, const MessageBuilder& b, std::uint32_t priority, LogContext c,
                           bool passes);
  static void WriteFormatDecided(Severity s, const FilteredLogger::MessageArgs& m, std::uint32_t priority,
                                 LogContext c, const SourceLocation& where, bool passes);
  // Asks the logger about the site and remembers the answer; false when the call is to be dropped.
  static bool Decide(FilteredLogger::Logger& logger, Severity s, std::uint32_t priority,
                     const SourceLocation& where);

  template <class... A>
  static void Format(Severity s, std::uint32_t priority, LogContext c, const LogFormat& f, const A&... a) {
    FilteredLogger::MessageArgs m;
    m.format = f.format;
    if constexpr (sizeof...(A) == 1 && (std::is_convertible_v<const A&, std::span<const FormatArg>> && ...)) {
      m.parameters = std::span<const FormatArg>(a...);
      m.argsCount = FilteredLogger::MessageArgs::kParametersArray;
      WriteFormat(s, m, priority, c, f.where);
    } else if constexpr (sizeof...(A) <= 3) {
      [[maybe_unused]] FormatArg* slots[] = {&m.arg1, &m.arg2, &m.arg3};
      [[maybe_unused]] int i = 0;
      ((*slots[i++] = FormatArg(a)), ...);
      m.argsCount = static_cast<std::int16_t>(sizeof...(A));
      WriteFormat(s, m, priority, c, f.where);
    } else {
      const FormatArg args[] = {FormatArg(a)...};
      m.parameters = args;
      m.argsCount = FilteredLogger::MessageArgs::kParametersArray;
      WriteFormat(s, m, priority, c, f.where);
    }
  }
};

}  // namespace Norvel
