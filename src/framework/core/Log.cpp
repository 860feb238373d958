// The static log front: creates the process's logger on first use and forwards every call to it.
#include "framework/core/Log.h"

#include "framework/core/Logger.h"
#include "framework/core/LoggerConfigurator.h"

#include <atomic>
#include <map>
#include <mutex>

namespace Norvel {
namespace {

std::atomic<FilteredLogger::Logger*> gLogger{nullptr};
std::atomic<bool> gAttaching{false};  // the loaders of the new logger are still running

std::mutex& CreationMutex() {
  static std::mutex m;
  return m;
}

struct LoaderFactories {
  std::mutex mutex;
  std::vector<std::pair<std::string, FilteredLogger::LoaderKinds::Factory>> factories;
};
LoaderFactories& TheLoaderFactories() {
  static LoaderFactories f;
  return f;
}

}  // namespace

namespace FilteredLogger {

void LoaderKinds::Register(std::string fullName, Factory factory) {
  auto& f = TheLoaderFactories();
  std::lock_guard lock(f.mutex);
  for (auto& [name, existing] : f.factories)
    if (name == fullName) {
      existing = std::move(factory);
      return;
    }
  f.factories.emplace_back(std::move(fullName), std::move(factory));
}

std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> LoaderKinds::CreateAll() {
  std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> out;
  out.push_back(std::make_unique<FilteredLoggerConfigurator::LoggerConfiguratorOutputLoader>());
  auto& f = TheLoaderFactories();
  std::vector<Factory> factories;
  {
    std::lock_guard lock(f.mutex);
    for (auto& [name, factory] : f.factories) factories.push_back(factory);
  }
  // A kind that fails to be made is skipped, like a module that cannot list its types.
  for (auto& factory : factories) {
    try {
      if (auto loader = factory()) out.push_back(std::move(loader));
    } catch (...) {
    }
  }
  return out;
}

}  // namespace FilteredLogger

FilteredLogger::Logger& Log::Logger() {
  if (auto* l = gLogger.load(std::memory_order_acquire)) return *l;
  FilteredLogger::Logger* created = nullptr;
  {
    std::lock_guard lock(CreationMutex());
    if (auto* l = gLogger.load(std::memory_order_acquire)) return *l;
    // Published with the built-in console entry before the loaders run: lines written meanwhile (from
    // the loading itself or from other threads) go to the outputs made so far, and no second logger is
    // made. Never destroyed: worker threads may still write lines while the process exits.
    created = std::make_unique<FilteredLogger::Logger>().release();
    gAttaching.store(true, std::memory_order_release);
    gLogger.store(created, std::memory_order_release);
  }
  try {
    created->AttachLoaders(FilteredLogger::LoaderKinds::CreateAll());
  } catch (...) {
    // The built-in console entry stays; configuration problems were reported while loading.
  }
  gAttaching.store(false, std::memory_order_release);
  return *created;
}

bool Log::IsCreated() {
  return gLogger.load(std::memory_order_acquire) != nullptr && !gAttaching.load(std::memory_order_acquire);
}

bool Log::AutogenerateCategories() { return Logger().AutogenerateCategories(); }
void Log::SetAutogenerateCategories(bool value) { Logger().SetAutogenerateCategories(value); }
void Log::AddConfig(FilteredLogger::Config::ILoggerOutputConfig& config) { Logger().AddConfig(config); }
void Log::RemoveConfig(const FilteredLogger::Config::ILoggerOutputConfig& config) {
  Logger().RemoveConfig(config);
}

bool Log::CanDisplayLog(std::uint32_t priority, Severity severity, SourceLocation w) {
  return Logger().CanDisplayLog(priority, severity, &w);
}
bool Log::CanDisplayLog(const FilteredLogger::Config::ILoggerOutputConfig& config, std::uint32_t priority,
                        Severity severity, SourceLocation w) {
  return Logger().CanDisplayLog(config, priority, severity, &w);
}

bool Log::Decide(FilteredLogger::Logger& logger, Severity s, std::uint32_t priority,
                 const SourceLocation& where) {
  using FilteredLogger::SiteDecision;
  const char* fn = where.function_name();
  // Read before the list: a list published meanwhile makes this answer stale, never wrong for long.
  const std::uint64_t generation = FilteredLogger::gDecisionGeneration.load(std::memory_order_acquire);
  SiteDecision d;
  d.function = fn;
  d.generation = generation;
  constexpr Severity kSeverities[] = {Severity::Info, Severity::Warning, Severity::Error};
  for (int k = 0; k < 3; ++k) d.leastPriority[k] = logger.LeastPassingPriority(kSeverities[k], &where);
  FilteredLogger::tSiteDecisions[(reinterpret_cast<std::uintptr_t>(fn) >> 4) %
                                 FilteredLogger::kSiteDecisions] = d;
  const auto bit = static_cast<std::uint32_t>(s);
  const int k = bit == 1 ? 0 : bit == 2 ? 1 : bit == 4 ? 2 : -1;
  return k < 0 || priority >= d.leastPriority[k];
}

void Log::WriteDecided(Severity s, std::string_view text, std::uint32_t priority, LogContext c,
                       const SourceLocation& where, bool passes) {
  auto& logger = Logger();
  if (passes || Decide(logger, s, priority, where)) logger.Log(text, priority, s, c, &where);
}
void Log::BuildDecided(Severity s, const MessageBuilder& b, std::uint32_t priority, LogContext c,
                       bool passes) {
  auto& logger = Logger();
  if (passes || Decide(logger, s, priority, b.where())) logger.Log(b, priority, s, c);
}
void Log::WriteFormatDecided(Severity s, const FilteredLogger::MessageArgs& m, std::uint32_t priority,
                             LogContext c, const SourceLocation& where, bool passes) {
  auto& logger = Logger();
  if (passes || Decide(logger, s, priority, where)) logger.LogFormat(m, priority, s, c, &where);
}

}  // namespace Norvel
