// The framework logger against spdlog: a call dropped by its filter and a call written to an output that
// discards it (so the figure is the logger's own cost). spdlog stamps every message it writes with the
// system clock, even for a null sink; the timestamped null output does the same work, so that those two
// figures compare like with like.
#include "framework/core/Log.h"
#include "framework/core/Logger.h"

#include <benchmark/benchmark.h>

#include <chrono>

#if __has_include(<spdlog/spdlog.h>)
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#define SANDBASH_HAVE_SPDLOG 1
#endif

namespace {

using Norvel::FilteredLogger::Severity;

template <bool kTimestamp>
class NullOutput final : public Norvel::FilteredLogger::Output::ILoggerOutput {
 public:
  void Log(std::string_view m, std::uint32_t, Severity, Norvel::FilteredLogger::LogContext) override {
    Take(m);
  }
  void Log(std::string_view m, std::uint32_t, Severity) override { Take(m); }

 private:
  static void Take(std::string_view m) {
    if constexpr (kTimestamp) benchmark::DoNotOptimize(std::chrono::system_clock::now());
    benchmark::DoNotOptimize(m.data());
  }
};

// The process's logger with exactly one entry: a null output (with or without time stamps) behind `config`.
void UseOnly(Norvel::FilteredLogger::Config::OutputConfig& config, bool timestamped = false) {
  static bool registered = false;
  if (!registered) {
    Norvel::FilteredLogger::Output::OutputKinds::Register(
        "Bench.NullOutput", [] { return std::make_shared<NullOutput<false>>(); });
    Norvel::FilteredLogger::Output::OutputKinds::Register(
        "Bench.TimestampedNullOutput", [] { return std::make_shared<NullOutput<true>>(); });
    registered = true;
  }
  auto& logger = Norvel::Log::Logger();
  config.outputProviderType = timestamped ? "Bench.TimestampedNullOutput" : "Bench.NullOutput";
  config.disableBuiltInOutput = true;
  for (const auto& e : logger.Entries()) logger.RemoveConfig(*e.config);
  for (const auto& e : logger.Entries()) logger.RemoveConfig(*e.config);  // the built-in one that came back
  logger.AddConfig(config);
}

Norvel::FilteredLogger::Config::OutputConfig gConfig;

void BM_Norvel_DroppedBySeverity(benchmark::State& state) {
  gConfig.typeFilter = Severity::Warning | Severity::Error;
  gConfig.categories.clear();
  UseOnly(gConfig);
  for (auto _ : state) Norvel::Log::Info("player entered the area");
}
BENCHMARK(BM_Norvel_DroppedBySeverity);

}  // namespace

namespace Norvel::Assets {
struct BenchProbe {
  static void Write() { Norvel::Log::Info("player entered the area"); }
};
}  // namespace Norvel::Assets

namespace {

void BM_Norvel_DroppedByCategoryRule(benchmark::State& state) {
  gConfig.typeFilter = Norvel::FilteredLogger::kEverySeverity;
  gConfig.categories = {{"Norvel", Severity::All}, {"Norvel.Assets", Severity::Warning | Severity::Error}};
  UseOnly(gConfig);
  Norvel::Log::SetAutogenerateCategories(true);
  for (auto _ : state) Norvel::Assets::BenchProbe::Write();
}
BENCHMARK(BM_Norvel_DroppedByCategoryRule);

void BM_Norvel_ToNullOutput(benchmark::State& state) {
  gConfig.typeFilter = Norvel::FilteredLogger::kEverySeverity;
  gConfig.categories.clear();
  UseOnly(gConfig);
  for (auto _ : state) Norvel::Log::Info("player entered the area");
}
BENCHMARK(BM_Norvel_ToNullOutput);

void BM_Norvel_ToTimestampedNullOutput(benchmark::State& state) {
  gConfig.typeFilter = Norvel::FilteredLogger::kEverySeverity;
  gConfig.categories.clear();
  UseOnly(gConfig, true);
  for (auto _ : state) Norvel::Log::Info("player entered the area");
}
BENCHMARK(BM_Norvel_ToTimestampedNullOutput);

void BM_Norvel_FormattedToNullOutput(benchmark::State& state) {
  gConfig.typeFilter = Norvel::FilteredLogger::kEverySeverity;
  gConfig.categories.clear();
  UseOnly(gConfig);
  int i = 0;
  for (auto _ : state) Norvel::Log::InfoFormat("area {0} of {1}", ++i, "course");
}
BENCHMARK(BM_Norvel_FormattedToNullOutput);

#ifdef SANDBASH_HAVE_SPDLOG
std::shared_ptr<spdlog::logger> NullSpdlog(spdlog::level::level_enum level) {
  auto logger = std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_st>());
  logger->set_level(level);
  return logger;
}

void BM_Spdlog_DroppedByLevel(benchmark::State& state) {
  auto logger = NullSpdlog(spdlog::level::warn);
  for (auto _ : state) logger->info("player entered the area");
}
BENCHMARK(BM_Spdlog_DroppedByLevel);

void BM_Spdlog_ToNullSink(benchmark::State& state) {
  auto logger = NullSpdlog(spdlog::level::info);
  for (auto _ : state) logger->info("player entered the area");
}
BENCHMARK(BM_Spdlog_ToNullSink);

void BM_Spdlog_FormattedToNullSink(benchmark::State& state) {
  auto logger = NullSpdlog(spdlog::level::info);
  int i = 0;
  for (auto _ : state) logger->info("area {} of {}", ++i, "course");
}
BENCHMARK(BM_Spdlog_FormattedToNullSink);
#endif

}  // namespace

BENCHMARK_MAIN();
