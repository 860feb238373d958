// The main-thread queue: callbacks queued from 4 threads and drained by one, against a mutex-guarded queue.
#include "framework/core/ThreadUtility.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Four producers with 25,000 callbacks each make 100,000 per iteration.
constexpr int kProducers = 4;
constexpr int kPerProducer = 25'000;

struct MutexQueue {
  std::mutex mutex;
  std::vector<std::function<void()>> pending;
  void Post(std::function<void()> f) {
    std::lock_guard lock(mutex);
    pending.push_back(std::move(f));
  }
  std::size_t Drain() {
    std::vector<std::function<void()>> taken;
    {
      std::lock_guard lock(mutex);
      // Takes the whole batch under the lock and runs it outside. Producers can go on posting
      // meanwhile, and a callback that posts does not deadlock; what it posts waits for the next
      // Drain.
      taken.swap(pending);
    }
    for (auto& f : taken) f();
    return taken.size();
  }
};

template <class Post, class Drain>
void Run(benchmark::State& state, Post post, Drain drain) {
  for (auto _ : state) {
    std::atomic<int> start{0};
    // Not atomic, because `drain` must run the callbacks on the calling thread; the producers only
    // queue them.
    long ran = 0;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&] {
        // A spin barrier: no producer posts until all four have arrived, so they contend from the
        // first callback.
        start.fetch_add(1);
        while (start.load() < kProducers) {
        }
        for (int i = 0; i < kPerProducer; ++i) post([&ran] { ++ran; });
      });
    }
    while (ran < long(kProducers) * kPerProducer) drain();
    // By now every callback has run, so the producers have nothing left to post. A thread still
    // joinable at destruction would end the program.
    for (auto& t : producers) t.join();
  }
  state.SetItemsProcessed(state.iterations() * kProducers * kPerProducer);
}

void BM_LockFreeQueue_4Producers(benchmark::State& state) {
  using Norvel::Utility::ThreadUtility;
  // Claims the main-thread role for this thread, then drains once so that earlier leftovers stay
  // out of the timing.
  ThreadUtility::SetMainThreadId();
  ThreadUtility::InvokeAwaitingCallbacks();
  Run(
      state, [](std::function<void()> f) { ThreadUtility::ExecuteOnMainThread(std::move(f)); },
      [] { ThreadUtility::InvokeAwaitingCallbacks(); });
}
BENCHMARK(BM_LockFreeQueue_4Producers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutexQueue_4Producers(benchmark::State& state) {
  MutexQueue queue;
  Run(
      state, [&](std::function<void()> f) { queue.Post(std::move(f)); }, [&] { queue.Drain(); });
}
BENCHMARK(BM_MutexQueue_4Producers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
