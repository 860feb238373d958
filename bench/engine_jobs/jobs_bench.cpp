// Cost of the job front over oneTBB: a parallel loop over a mesh-sized array against the plain loop, and
// the overhead of scheduling and completing a job.
#include "engine/jobs/Jobs.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void Displace(std::vector<float>& v, std::size_t i) { v[i] = std::sin(v[i]) * 0.5f + v[i]; }

void BM_SerialLoop(benchmark::State& state) {
  std::vector<float> v(static_cast<std::size_t>(state.range(0)), 1.0f);
  for (auto _ : state) {
    for (std::size_t i = 0; i < v.size(); ++i) Displace(v, i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParallelFor(benchmark::State& state) {
  std::vector<float> v(static_cast<std::size_t>(state.range(0)), 1.0f);
  engine::jobs::ParallelFor(0, v.size(), [&](std::size_t i) { Displace(v, i); });  // starts the pool
  for (auto _ : state) {
    engine::jobs::ParallelFor(0, v.size(), [&](std::size_t i) { Displace(v, i); });
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ScheduleComplete(benchmark::State& state) {
  std::vector<float> v(static_cast<std::size_t>(state.range(0)), 1.0f);
  for (auto _ : state) {
    engine::jobs::JobHandle job = engine::jobs::Schedule(v.size(), 1024, [&](std::size_t i) { Displace(v, i); });
    job.Complete();
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SerialLoop)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ParallelFor)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ScheduleComplete)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
