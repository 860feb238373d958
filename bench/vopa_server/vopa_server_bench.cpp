// The local Vopa server under load, beside a plain loopback cpp-httplib server doing the same work (parse
// the queue request, answer the catalog): requests per second, the 99th percentile of a request's time,
// and the process's resident memory after a round of 1 MiB posts.
#include "vopa/VopaDevServer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Eight clients times 50 posts make 400 requests per benchmark iteration, so the ten iterations
// registered below collect 4000 latencies.
constexpr int kClients = 8;
constexpr int kRequestsPerClient = 50;

// The client threads call this concurrently. The static is initialised once, even under concurrent
// first calls, and is only read afterwards, so they share it without a lock.
const std::string& QueueBody() {
  static const std::string body =
      R"({"idfa":"38400000-8cf0-11bd-b23e-10b96e40000d","idfv":null,"app_id":"com.sandbash.rally",)"
      R"("device_region":"DE","device_language":"de","ad_units":["banner","interstitial","rewarded","video"]})";
  return body;
}

// Field two of statm counts resident pages, and the first is read only to get past it. With
// 4096-byte pages, 2560 resident pages give 10 MiB. If the file can't be opened, the result is 0.
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The plain server: the same endpoint, no limits, no history, no log.
struct PlainServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  nlohmann::json catalog;
  PlainServer() {
    std::ifstream in(std::string(SANDBASH_SOURCE_CREATIVES_DIR) + "/catalog.json");
    catalog = nlohmann::json::parse(in);
    server.set_keep_alive_max_count(1);
    server.Post("/api/queue", [this](const httplib::Request& req, httplib::Response& res) {
      const auto request = nlohmann::json::parse(req.body, nullptr, false);
      nlohmann::json units = nlohmann::json::object();
      // The contains check must come before the lookup: operator[] on a non-const catalog would
      // insert a null for an unknown kind, changing an object that concurrent handlers read.
      for (const auto& kind : request.value("ad_units", nlohmann::json::array()))
        if (kind.is_string() && catalog.contains(kind.get<std::string>())) units[kind.get<std::string>()] = catalog[kind.get<std::string>()];
      res.set_content(nlohmann::json{{"app", request.value("app_id", "")}, {"ad_units", units}}.dump(),
                      "application/json");
    });
    port = server.bind_to_any_port("127.0.0.1");
    // The port is already bound, so `port` is valid before this thread exists. listen_after_bind
    // blocks until the server stops, hence the separate thread. The constructor then waits for the
    // running state, so callers can connect at once and the destructor's stop has a running server
    // to act on.
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  // Stopping comes first because it makes listen_after_bind return; joining before that would wait
  // forever.
  ~PlainServer() {
    server.stop();
    thread.join();
  }
};

// kClients threads, each posting kRequestsPerClient queue requests on fresh connections.
void Load(benchmark::State& state, int port) {
  std::vector<double> latencies;
  std::mutex mutex;
  std::atomic<int> failed{0};
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&] {
        // Each client collects its own times and takes the mutex once, after its last post, so the
        // lock never adds to a measured latency.
        std::vector<double> mine;
        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < kRequestsPerClient; ++i) {
          const auto t0 = Clock::now();
          auto r = client.Post("/api/queue", QueueBody(), "application/json");
          // A failed request is counted here but its time is still recorded below, so req/s and
          // the percentiles include failures whenever `failed` is not zero.
          if (!r || r->status != 200) ++failed;
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        std::lock_guard lock(mutex);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    for (auto& t : clients) t.join();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    seconds += took;
    // Reports the wall time from starting the clients to joining the last one, which UseManualTime
    // requires.
    state.SetIterationTime(took);
  }
  std::sort(latencies.begin(), latencies.end());
  const std::size_t requests = latencies.size();
  state.SetItemsProcessed(static_cast<std::int64_t>(requests));
  state.counters["req/s"] = double(requests) / seconds;
  // With 4000 sorted latencies the index is 4000 * 99 / 100 = 3960, leaving 39 entries above it.
  // An empty list gives 0 instead of an out-of-range read.
  state.counters["p99_ms"] = requests ? latencies[std::min(requests - 1, requests * 99 / 100)] : 0;
  state.counters["max_ms"] = requests ? latencies.back() : 0;
  state.counters["failed"] = failed.load();
  state.counters["rss_MiB"] = ResidentMiB();
}

void BM_VopaServerQueueRequests(benchmark::State& state) {
  tools::VopaDevServer server(tools::VopaServerOptions{.creativesDir = SANDBASH_SOURCE_CREATIVES_DIR,
                                                       .log = [](const std::string&) {}});
  std::string error;
  if (!server.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Load(state, server.port());
}
BENCHMARK(BM_VopaServerQueueRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PlainHttplibQueueRequests(benchmark::State& state) {
  PlainServer server;
  Load(state, server.port);
}
BENCHMARK(BM_PlainHttplibQueueRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// 1 MiB posts, as a careless or hostile client sends them: refused with 413, nothing kept, nothing logged
// beyond a bounded line. Resident memory is the process's after the round.
void BM_VopaServerRefusesLargePosts(benchmark::State& state) {
  // Atomic because the log callback may run on a server thread, and declared before the server so
  // that it outlives the callback that refers to it.
  std::atomic<std::size_t> logged{0};
  tools::VopaDevServer server(tools::VopaServerOptions{
      .creativesDir = SANDBASH_SOURCE_CREATIVES_DIR, .log = [&](const std::string& line) { logged += line.size(); }});
  std::string error;
  if (!server.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string big(1 << 20, 'x');
  const double before = ResidentMiB();
  int refused = 0, requests = 0;
  for (auto _ : state) {
    httplib::Client client("127.0.0.1", server.port());
    auto r = client.Post("/api/event", big, "application/json");
    ++requests;
    // Only an actual 413 counts; a dropped connection or another status leaves `refused` below the
    // number of requests.
    if (r && r->status == 413) ++refused;
  }
  state.SetItemsProcessed(requests);
  state.counters["refused"] = refused;
  state.counters["kept"] = double(server.Received().size());
  state.counters["log_bytes"] = double(logged.load());
  // Growth is measured against the reading taken before the first post. The 500 posts send about
  // 500 MiB in total, so retained bodies would stand out clearly.
  state.counters["rss_growth_MiB"] = ResidentMiB() - before;
}
BENCHMARK(BM_VopaServerRefusesLargePosts)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
