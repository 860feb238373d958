// The filtered logger behind Norvel::Log: a list of entries, each an output with its filter (severity
// mask and category rules). Log calls take no lock: the list is replaced as a whole when a configuration
// is added or removed, so lines written meanwhile on other threads see either the old or the new list.
#pragma once

#include "framework/core/CategoryConfig.h"
#include "framework/core/LogTypes.h"
#include "framework/core/LoggerOutput.h"
#include "framework/core/LoggerOutputConfig.h"
#include "framework/core/LoggerOutputConfigLoader.h"
#include "framework/core/MessageArgs.h"
#include "framework/core/Severity.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "framework/core/SourceLocation.h"

namespace Norvel::FilteredLogger {

// The categories of one call site, worked out at most once per call: "Norvel", "Norvel.Assets",
// "Norvel.Assets.AssetsService", "Norvel.Assets.AssetsService.Load" (shortest first).
class CallCategories {
 public:
  explicit CallCategories(const SourceLocation* where) : where_(where) {}
  bool derived() const { return derived_; }
  void Derive();
  std::size_t size() const { return count_; }
  std::string_view operator[](std::size_t i) const { return path_.substr(0, ends_[i]); }

  // The dotted path of a compiler's function name ("void Norvel::A::B::F(int)" -> "Norvel.A.B.F");
  // empty when nothing usable is found.
  static std::string DottedPath(std::string_view functionName);
  static std::vector<std::string> FromFunctionName(std::string_view functionName);

 private:
  static constexpr std::size_t kMaxParts = 16;
  static constexpr std::size_t kInlinePath = 192;
  const SourceLocation* where_;
  bool derived_ = false;
  std::size_t count_ = 0;
  std::size_t ends_[kMaxParts];  // filled by Derive(); left uninitialised so an unused one costs nothing
  std::string_view path_;        // into inline_ or long_
  char inline_[kInlinePath];     // the usual case: no allocation per call
  std::string long_;
};

class Logger {
 public:
  static constexpr std::uint32_t DefaultPriority = 0;
  static constexpr std::string_view kFullName = "Norvel.FilteredLogger.Logger";

  // One entry of the list. The filter values are copied from the configuration when it is added, so
  // log calls never touch the configuration object.
  struct OutputConfiguration {
    const Config::ILoggerOutputConfig* config = nullptr;
    std::shared_ptr<Output::ILoggerOutput> output;
    std::vector<Config::CategoryConfig> sortedCategories;  // most specific first, no duplicates
    Severity typeFilter = Severity::None;
    std::string outputProviderType;  // resolved kind name
    bool disableBuiltInOutput = false;
  };

  // Steps 1-2 of creation: the built-in console entry only.
  Logger();
  // Also loads from `loaders` (creation steps 3-5); with no loader, automatic categories are on.
  explicit Logger(std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> loaders);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Creation steps 3-5, for the front (which must publish the logger before loaders run).
  void AttachLoaders(std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> loaders);

  void Log(std::string_view message, std::uint32_t priority, Severity severity, LogContext context = {},
           const SourceLocation* where = nullptr);
  void Log(const MessageBuilder& builder, std::uint32_t priority, Severity severity, LogContext context = {});
  void LogFormat(const MessageArgs& args, std::uint32_t priority, Severity severity, LogContext context = {},
                 const SourceLocation* where = nullptr);

  void AddConfig(Config::ILoggerOutputConfig& config);
  void RemoveConfig(const Config::ILoggerOutputConfig& config);

  // Against the default entry, against the entry of `config` (true when it is not loaded).
  bool CanDisplayLog(std::uint32_t priority, Severity severity, const SourceLocation* where = nullptr) const;
  bool CanDisplayLog(const Config::ILoggerOutputConfig& config, std::uint32_t priority, Severity severity,
                     const SourceLocation* where = nullptr) const;

  // False when no entry's mask has `severity`: the line can be dropped before anything else is done.
  bool AnyEntryTakes(Severity severity) const {
    return (anyMask_.load(std::memory_order_relaxed) & static_cast<std::uint32_t>(severity)) != 0;
  }

  // The least priority at which a call of `severity` from `where` is written by some entry; ~0 when by
  // none. What the log front remembers per call site.
  std::uint64_t LeastPassingPriority(Severity severity, const SourceLocation* where) const;

  bool AutogenerateCategories() const { return autogenerate_.load(std::memory_order_relaxed); }
  void SetAutogenerateCategories(bool value);
  // The first entry whose configuration disables the built-in output, else the built-in entry.
  const Config::ILoggerOutputConfig* DefaultOutputConfiguration() const;
  const Config::ILoggerOutputConfig& BuiltInOutputConfig() const { return builtIn_; }

  // A copy of the current list (inspection and tests).
  std::vector<OutputConfiguration> Entries() const;
  const std::vector<std::unique_ptr<ILoggerOutputConfigLoader>>& Loaders() const { return loaders_; }

 private:
  struct Snapshot {
    std::vector<OutputConfiguration> entries;
    std::size_t defaultIndex = SIZE_MAX;
    std::uint64_t generation = 0;  // a new number for every list published, by any logger
  };
  // Which rule of each entry decides for one call site (its function), worked out once per site and
  // list: the rule's index, kNoRule when none matches (or categories are off), kUnknown not yet known.
  static constexpr std::int16_t kNoRule = -1, kUnknown = -2;
  static constexpr std::size_t kSiteEntries = 8;  // entries remembered per site; later ones are worked out
  struct SiteRules {
    const char* function = nullptr;
    std::uint64_t generation = 0;
    bool autogenerate = false;
    std::int16_t rule[kSiteEntries] = {};
  };
  static constexpr std::size_t kSiteSlots = 256;
  static thread_local SiteRules tSites_[kSiteSlots];  // per thread: remembering takes no lock
  // The site's remembered rules, looked up on first need (calls to entries without rules never do).
  struct SiteLookup {
    const SourceLocation* where;
    SiteRules* site = nullptr;
    bool looked = false;
  };
  SiteRules* SiteFor(const Snapshot& s, const SourceLocation* where) const;
  std::int16_t RuleFor(const Snapshot& s, std::size_t entry, SiteLookup& site, CallCategories& cats) const;
  bool Accepts(const Snapshot& s, std::size_t entry, std::uint32_t priority, Severity severity,
               SiteLookup& site, CallCategories& cats) const {
    const OutputConfiguration& e = s.entries[entry];
    if (!Passes(e.typeFilter, severity)) return false;
    if (e.sortedCategories.empty()) return true;
    const std::int16_t r = RuleFor(s, entry, site, cats);
    if (r == kNoRule) return true;
    const Config::CategoryConfig& rule = e.sortedCategories[static_cast<std::size_t>(r)];
    return Passes(rule.logTypeFilter, severity) && priority >= rule.minimumPriority;
  }
  // The first rule of the entry naming one of the caller's categories, kNoRule when none does.
  std::int16_t MatchRule(const OutputConfiguration& e, CallCategories& cats) const;
  const Snapshot& Current() const { return *current_.load(std::memory_order_acquire); }
  void Publish(std::unique_ptr<Snapshot> next);  // writers hold writeMutex_
  bool ProcessConfig(Config::ILoggerOutputConfig& config, const Snapshot& from, OutputConfiguration& out);
  void UpdateDefault(Snapshot& s) const;
  void OnConfigChanged(Config::ILoggerOutputConfig* next, Config::ILoggerOutputConfig* previous);

  Config::DefaultOutputConfig builtIn_;
  std::atomic<const Snapshot*> current_{nullptr};
  std::atomic<bool> autogenerate_{false};
  std::atomic<std::uint32_t> anyMask_{0};  // OR of the current entries' masks
  mutable std::recursive_mutex writeMutex_;
  // Lists replaced while other threads may still read them are kept until the logger goes; changes
  // are rare (start-up and configuration updates).
  std::vector<std::unique_ptr<Snapshot>> retired_;
  std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> loaders_;
};

}  // namespace Norvel::FilteredLogger
