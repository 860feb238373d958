// A real HTTP server on 127.0.0.1 (ephemeral port) inside the test process, with the misbehaving
// endpoints the download code has to survive. Shared by the HTTP client tests, the asset tests and the
// download benchmark.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace testhttp {

// Deterministic bytes of a given length: the content of a served file.
inline std::string Payload(std::size_t length, unsigned seed = 1) {
  std::string s(length, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// cpp-httplib 0.11 has no readiness wait of its own.
inline void WaitUntilRunning(httplib::Server& server) {
  for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class LocalHttpServer {
 public:
  // Without keep-alive every answer closes its connection, so stopping the server never waits for idle
  // client connections; the benchmark turns it on to measure with connection reuse.
  explicit LocalHttpServer(bool keepAlive = false) {
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++requests_;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_keep_alive_max_count(keepAlive ? 1000 : 1);
    server_.set_keep_alive_timeout(1);
    // Built-in endpoints.
    server_.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("status page", "text/plain");
    });
    // Sends `have` of `announced` bytes, then holds the connection until Release() (a stalled server).
    server_.Get("/stall/(\\d+)/(\\d+)", [this](const httplib::Request& req, httplib::Response& res) {
      const std::size_t announced = std::stoul(req.matches[1]);
      const std::size_t have = std::stoul(req.matches[2]);
      res.set_content_provider(announced, "application/octet-stream",
                               [this, have](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset < have) {
                                   std::string part = Payload(have);
                                   sink.write(part.data(), part.size());
                                   return true;
                                 }
                                 ++stalled_;
                                 std::unique_lock lock(mutex_);
                                 released_cv_.wait(lock, [this] { return released_; });
                                 return false;
                               });
    });
    // Announces `announced` bytes, sends `have` and closes the connection (a wrong length).
    server_.Get("/short/(\\d+)/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      const std::size_t announced = std::stoul(req.matches[1]);
      const std::size_t have = std::stoul(req.matches[2]);
      res.set_content_provider(announced, "application/octet-stream",
                               [have](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset >= have) return false;
                                 std::string part = Payload(have);
                                 sink.write(part.data(), part.size());
                                 return true;
                               });
    });
  }

  ~LocalHttpServer() { Stop(); }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  httplib::Server& server() { return server_; }

  // Serves `body` at `path` with that Content-Type (empty: no Content-Type header at all).
  void Serve(const std::string& path, std::string body, std::string contentType) {
    server_.Get(path, [body = std::move(body), contentType = std::move(contentType)](const httplib::Request&,
                                                                                   httplib::Response& res) {
      res.body = body;
      if (!contentType.empty()) res.set_header("Content-Type", contentType);
    });
  }

  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a local test server on 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    WaitUntilRunning(server_);
  }

  void Stop() {
    Release();
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  // Lets every stalled response end.
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }
  int requests() const { return requests_.load(); }
  int stalled() const { return stalled_.load(); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<int> stalled_{0};
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
};

// Accepts connections on 127.0.0.1, reads the request, writes `response` as it is (nothing by default: a
// server that closes early) and hangs up. For answers cpp-httplib will not send, such as one without any
// Content-Type.
class RawServer {
 public:
  explicit RawServer(std::string response = {}) : response_(std::move(response)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
      throw std::runtime_error("cannot open a local closing server");
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0 || stop_.load()) {
          if (c >= 0) ::close(c);
          return;
        }
        char buffer[4096];
        (void)::recv(c, buffer, sizeof buffer, 0);  // let the request arrive
        std::size_t sent = 0;
        while (sent < response_.size()) {
          ssize_t n = ::send(c, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
        ::close(c);
      }
    });
  }
  ~RawServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

using ClosingServer = RawServer;

}  // namespace testhttp
