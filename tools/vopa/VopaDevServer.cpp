/*
 * Runs an HTTP server on a thread of its own that plays an ad service from a folder of files.
 * Start loads the catalog, registers the handlers, binds the port and only then starts the thread;
 * the handlers run on pool workers. Each connection passes through BoundedServer, which reads one
 * request against a deadline, answers and closes. Catalog and port are fixed before the thread
 * exists and are read without a lock, while the mode, failure counters, kept requests and stop
 * flag change under one mutex. Stop wakes stalled handlers before it joins the thread.
 */
#include "VopaDevServer.h"

#include "engine/core/Json.h"
#include "engine/core/LogText.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace tools {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The most of a queue request's body QueueAnswer reads (the server refuses larger bodies long before).
constexpr std::size_t kMaxRequestBytes = 1u << 20;

// A connection whose reads share one deadline: the request's line, headers and body must all arrive
// before it, however slowly each byte comes. Writes wait at most the write time-out per call.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(int sock, Clock::time_point readDeadline) : sock_(sock), deadline_(readDeadline) {}

  bool is_readable() const override { return Wait(POLLIN, RemainingMs()); }
  bool is_writable() const override { return Wait(POLLOUT, kWriteTimeoutMs); }
  // Each call waits only for what is left of the shared deadline: with 2000 ms allowed and 1500 ms
  // gone, the next read gets 500 ms. Returns 0 when the client has closed its side and -1 on
  // time-out or error.
  ssize_t read(char* ptr, size_t size) override {
    if (!is_readable()) return -1;
    for (;;) {
      const ssize_t n = ::recv(sock_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    for (;;) {
      // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and by default
      // end the process; this way send just returns -1.
      const ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  static constexpr int kWriteTimeoutMs = 5000;

  int RemainingMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    // Never negative, because poll takes a negative time-out as waiting forever. Past the deadline
    // it is 0, so only bytes the system already holds can still be read.
    return left > 0 ? static_cast<int>(left) : 0;
  }
  bool Wait(short events, int timeoutMs) const {
    pollfd p{sock_, events, 0};
    for (;;) {
      const int r = ::poll(&p, 1, timeoutMs);
      if (r < 0 && errno == EINTR) continue;
      return r > 0 && (p.revents & (events | POLLHUP)) != 0;
    }
  }
  void Address(bool remote, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto* a = reinterpret_cast<sockaddr*>(&addr);
    if ((remote ? ::getpeername(sock_, a, &len) : ::getsockname(sock_, a, &len)) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&addr);
      ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      port = ntohs(v4->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&addr);
      ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      port = ntohs(v6->sin6_port);
    }
    ip = text;
  }

  int sock_;
  Clock::time_point deadline_;
};

// cpp-httplib's server with one request per connection, read against a deadline.
class BoundedServer final : public httplib::Server {
 public:
  std::chrono::milliseconds requestTimeout{2000};

  // cpp-httplib listens with a backlog of 5: a burst of clients beyond that waits a second for the
  // kernel's retry of their connection. Listening again on the bound socket widens it.
  void WidenBacklog(int backlog) {
    const socket_t sock = svr_sock_.load();
    if (sock != INVALID_SOCKET) ::listen(sock, backlog);
  }

 private:
  // Takes over the socket and closes it on the way out. Passing true as process_request's second
  // argument makes the answer announce that the connection closes, so there is no loop for further
  // requests.
  bool process_and_close_socket(socket_t sock) override {
    DeadlineStream stream(sock, Clock::now() + requestTimeout);
    bool closed = false;
    const bool ok = process_request(stream, true, closed, nullptr);
    // Closing with unread bytes (a refused body) would reset the connection and could lose the answer on
    // its way: then stop sending and read off what is still coming for a short while.
    pollfd pending{sock, POLLIN, 0};
    // A zero time-out only looks: bytes still waiting here were not read by the request's
    // handling. A client that has closed its side also shows as readable, and the first recv below
    // then ends the loop.
    const bool unread = ::poll(&pending, 1, 0) > 0 && (pending.revents & POLLIN) != 0;
    if (unread) ::shutdown(sock, SHUT_WR);
    const auto lingerUntil = Clock::now() + std::chrono::milliseconds(250);
    std::size_t drained = 0;
    char sink[16384];
    // Ends at whichever comes first: 250 ms, 8 MiB read, or the client closing. Without both
    // limits a client that keeps sending would hold this worker.
    while (unread && drained < (8u << 20) && Clock::now() < lingerUntil) {
      pollfd p{sock, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lingerUntil - Clock::now()).count();
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) break;
      const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
      if (n <= 0) break;
      drained += static_cast<std::size_t>(n);
    }
    ::close(sock);
    return ok;
  }
};

}  // namespace

// The mutex guards the mode in options, received, queueRequests, the two failure fields and
// stopping. The catalog, the port and the other options are set before the thread starts. The
// struct lives on the heap behind impl_, so the handlers' references to it stay valid until the
// thread is joined.
struct VopaDevServer::Impl {
  VopaServerOptions options;
  BoundedServer server;
  std::thread thread;
  int port = 0;
  nlohmann::json catalog;
  mutable std::mutex mutex;
  std::condition_variable released;
  bool stopping = false;
  std::deque<VopaReceived> received;  // the latest options.keptRequests
  int queueRequests = 0;
  int failuresLeft = 0;
  bool limitedFailures = false;  // Unavailable turns Normal once failuresLeft is used up

  void Keep(std::string path, std::string body) {  // under the mutex
    received.push_back({std::move(path), std::move(body)});
    while (received.size() > options.keptRequests) received.pop_front();
  }

  // A log line quoting what a client sent: control characters escaped, ids masked, bounded.
  std::string Quoted(std::string_view text) const { return engine::logtext::Body(text, options.maxLoggedBody); }

  // Handlers call this without holding the mutex, and several workers may do so at once, so the
  // log function must cope with concurrent calls.
  void Log(const std::string& line) {
    if (options.log)
      options.log(line);
    else
      std::cerr << "vopa-server: " << line << "\n";
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
};

namespace {

// The catalog's relative names become addresses of this server: creative files under "creatives/",
// click and impression paths at the root.
nlohmann::json Resolve(const nlohmann::json& element, const std::string& base) {
  // Empty strings and full addresses stay as they are. An asset a.png becomes the base, creatives/
  // and a.png, while a click_url of click/7 becomes the base and click/7.
  auto absolute = [&base](const std::string& s, const std::string& prefix) {
    if (s.empty() || s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0) return s;
    return base + prefix + s;
  };
  // Works on a copy, since several workers may read the same catalog at once without a lock.
  nlohmann::json out = element;
  for (const char* key : {"click_url", "impression_url"})
    if (out.contains(key) && out[key].is_string()) out[key] = absolute(out[key].get<std::string>(), "");
  if (out.contains("assets") && out["assets"].is_object())
    for (auto& [k, v] : out["assets"].items())
      if (v.is_string()) v = absolute(v.get<std::string>(), "creatives/");
  return out;
}

// Why the port cannot be had, in the system's words: the listening socket is tried again the way the
// server makes it, only to learn the reason.
std::string BindFailure(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::strerror(errno);
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string why = "the port could not be bound";
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    why = std::strerror(errno);
  else if (::listen(fd, 1) != 0)
    why = std::strerror(errno);
  ::close(fd);
  return why;
}

}  // namespace

bool VopaDevServer::ParseCatalog(const std::string& text, nlohmann::json& catalog) {
  std::string why;
  return engine::json::Parse(text, catalog, why, "the catalog", {16u << 20, 32}) && catalog.is_object();
}

bool VopaDevServer::QueueAnswer(const nlohmann::json& catalog, const std::string& body, const std::string& baseUrl,
                                const std::string& appIdOverride, std::string& answer) {
  nlohmann::json request;
  std::string why;
  if (!engine::json::Parse(body, request, why, "the request body", {kMaxRequestBytes, 16}) || !request.is_object())
    return false;
  nlohmann::json units = nlohmann::json::object();
  const auto asked = request.value("ad_units", nlohmann::json::array());
  // Entries that are not strings are skipped, a kind the catalog lacks gets an empty list, and a
  // kind asked twice appears once, because units is keyed by kind.
  for (const auto& kind : asked) {
    if (!kind.is_string()) continue;
    const std::string k = kind.get<std::string>();
    nlohmann::json list = nlohmann::json::array();
    if (catalog.contains(k))
      for (const auto& element : catalog[k]) list.push_back(Resolve(element, baseUrl));
    units[k] = list;
  }
  const std::string app = appIdOverride.empty()
                              ? (request.contains("app_id") && request["app_id"].is_string()
                                     ? request["app_id"].get<std::string>()
                                     : std::string())
                              : appIdOverride;
  answer = nlohmann::json{{"app", app}, {"ad_units", units}}.dump();
  return true;
}

VopaDevServer::VopaDevServer(VopaServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->failuresLeft = impl_->options.failuresBeforeNormal;
  // A count of 0 leaves this false, and Unavailable then never runs out.
  impl_->limitedFailures = impl_->options.failuresBeforeNormal > 0;
}

VopaDevServer::~VopaDevServer() { Stop(); }

void VopaDevServer::SetMode(VopaServerMode mode, int failuresBeforeNormal) {
  // The three values change under one lock, so a request sees either the old setting or the new
  // one whole. A request already stalled keeps waiting.
  std::lock_guard lock(impl_->mutex);
  impl_->options.mode = mode;
  impl_->failuresLeft = failuresBeforeNormal;
  impl_->limitedFailures = failuresBeforeNormal > 0;
}

std::vector<VopaReceived> VopaDevServer::Received() const {
  std::lock_guard lock(impl_->mutex);
  return {impl_->received.begin(), impl_->received.end()};
}

int VopaDevServer::QueueRequests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->queueRequests;
}

int VopaDevServer::port() const { return impl_->port; }
std::string VopaDevServer::BaseUrl() const { return impl_->Base(); }

bool VopaDevServer::Start(std::string& error) {
  Impl& s = *impl_;
  const fs::path catalogPath = s.options.creativesDir / "catalog.json";
  std::string text, why;
  if (!engine::json::ReadText(catalogPath, text, why, 16u << 20)) {
    error = "cannot read " + catalogPath.string() + " (" + why +
            "; make the sample creatives with scripts/make_creatives.py)";
    return false;
  }
  if (!ParseCatalog(text, s.catalog)) {
    error = catalogPath.string() + " is not a JSON object";
    return false;
  }

  // Every answer closes its connection: stopping the server then never waits for idle keep-alive clients.
  s.server.set_keep_alive_max_count(1);
  s.server.set_keep_alive_timeout(1);
  s.server.set_payload_max_length(s.options.maxBodyBytes);  // a larger chunked body ends its request
  // A body announced larger than the limit is refused before it is read.
  s.server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    const std::string length = req.get_header_value("Content-Length");
    std::uint64_t announced = 0;
    // Reads the digits by hand and caps the value, so a long row of digits cannot wrap round to a
    // small number: the cap times ten plus nine still fits 64 bits. With the default limit of
    // 65536, 70000 is refused; a missing header counts as 0 and goes on to the handlers.
    for (char c : length) announced = c >= '0' && c <= '9' ? std::min<std::uint64_t>(announced * 10 + (c - '0'), UINT64_MAX / 20) : announced;
    if (announced <= s.options.maxBodyBytes) return httplib::Server::HandlerResponse::Unhandled;
    s.Log(req.method + " " + s.Quoted(req.path) + " refused: a body of " + std::to_string(announced) +
          " bytes, more than " + std::to_string(s.options.maxBodyBytes));
    res.status = 413;
    res.set_content(R"({"error":"the body is too large"})", "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });
  s.server.requestTimeout = s.options.requestTimeout;
  const int workers = std::max(1, s.options.workers);
  s.server.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<std::size_t>(workers)); };
  s.server.Post("/api/queue", [&s](const httplib::Request& req, httplib::Response& res) {
    VopaServerMode mode;
    {
      // Counting and choosing happen in one locked step, so two requests cannot both use up the
      // last failure. With failuresBeforeNormal 2 the first two requests get 503 as failuresLeft
      // goes 2, 1, 0, and the third is answered normally; only the local mode changes, not the
      // option.
      std::lock_guard lock(s.mutex);
      s.Keep("/api/queue", req.body);
      ++s.queueRequests;
      mode = s.options.mode;
      if (mode == VopaServerMode::Unavailable && s.limitedFailures) {
        if (s.failuresLeft > 0)
          --s.failuresLeft;
        else
          mode = VopaServerMode::Normal;
      }
    }
    s.Log("POST /api/queue " + s.Quoted(req.body));
    switch (mode) {
      case VopaServerMode::BadRequest:
        res.status = 400;
        res.set_content(R"j({"error":"bad request (vopa-server mode 400)"})j", "application/json");
        break;
      case VopaServerMode::NoContent: res.status = 204; break;
      case VopaServerMode::Unavailable:
        res.status = 503;
        res.set_content("unavailable (vopa-server mode 503)", "text/plain");
        break;
      case VopaServerMode::Stall: {
        std::unique_lock lock(s.mutex);
        // The wait lets go of the mutex, so other requests can go on meanwhile, but this worker
        // stays taken until Stop or until 30 seconds pass. Both endings answer 503.
        s.released.wait_for(lock, std::chrono::seconds(30), [&s] { return s.stopping; });
        res.status = 503;
        break;
      }
      case VopaServerMode::Normal: {
        std::string answer;
        if (!QueueAnswer(s.catalog, req.body, s.Base(), s.options.appIdOverride, answer)) {
          res.status = 400;
          res.set_content(R"({"error":"the body is not a JSON object"})", "application/json");
          break;
        }
        s.Log("  -> 200 " + s.Quoted(answer));
        res.set_content(answer, "application/json");
        break;
      }
    }
  });
  s.server.Post("/api/event", [&s](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(s.mutex);
      s.Keep("/api/event", req.body);
    }
    s.Log("POST /api/event " + s.Quoted(req.body));
    res.set_content("{}", "application/json");
  });
  // Made absolute once, so a later change of working directory does not move the folder and both
  // paths compared below are absolute.
  const fs::path dir = fs::absolute(s.options.creativesDir);
  s.server.Get("/creatives/(.+)", [&s, dir](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    {
      // Kept before the checks, so Received() also shows names that are then answered 404; the log
      // line below is written only for files that are served.
      std::lock_guard lock(s.mutex);
      s.Keep("/creatives/" + name, {});
    }
    // Only plain names of files inside the folder.
    const fs::path path = (dir / name).lexically_normal();
    const auto rel = path.lexically_relative(dir);
    if (name.find("..") != std::string::npos || rel.empty() || *rel.begin() == ".." || !fs::is_regular_file(path)) {
      res.status = 404;
      return;
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string ext = path.extension().string();
    const char* type = ext == ".png" ? "image/png" : ext == ".mp4" ? "video/mp4" : ext == ".html" ? "text/html" : "application/octet-stream";
    s.Log("GET /creatives/" + s.Quoted(name));
    res.set_content(bytes.str(), type);
  });
  s.server.Get("/click/(.+)", [&s](const httplib::Request& req, httplib::Response& res) {
    // Clicks are logged but not kept, so Received() does not show them.
    s.Log("GET /click/" + s.Quoted(std::string(req.matches[1])));
    res.status = 302;
    res.set_header("Location", "https://play.google.com/store/apps/details?id=" + std::string(req.matches[1]));
  });
  // The shipped data's connectivity check asks here: with the local server running, the desktop is online.
  s.server.Get("/generate_204", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  s.server.Get("/impression/(.+)", [&s](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(s.mutex);
      s.Keep("/impression/" + std::string(req.matches[1]), {});
    }
    s.Log("GET /impression/" + s.Quoted(std::string(req.matches[1])));
    res.set_content("ok", "text/plain");
  });

  // Binding happens here and not on the thread, so Start can report a failure and the port is
  // known before the first request is answered. bind_to_any_port returns the chosen port, or a
  // negative number on failure.
  s.port = s.options.port > 0 ? (s.server.bind_to_port("127.0.0.1", s.options.port) ? s.options.port : -1)
                              : s.server.bind_to_any_port("127.0.0.1");
  if (s.port <= 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(s.options.port) + ": " + BindFailure(s.options.port);
    return false;
  }
  s.server.WidenBacklog(128);
  s.thread = std::thread([&s] { s.server.listen_after_bind(); });
  // Waits for the server to be running, for at most 5000 sleeps of 1 ms, because stop() acts only
  // on a server that is running.
  for (int i = 0; i < 5000 && !s.server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void VopaDevServer::Stop() {
  Impl& s = *impl_;
  {
    // Set under the mutex so that a stalling handler cannot check the flag, miss the notice and
    // sleep on. The notice must come before the join, which waits for running handlers and could
    // otherwise take up to 30 seconds. A second call finds no thread to join, so the destructor
    // may follow an explicit Stop.
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.released.notify_all();
  s.server.stop();
  if (s.thread.joinable()) s.thread.join();
}

}  // namespace tools
