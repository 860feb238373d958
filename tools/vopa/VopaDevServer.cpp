#include "VopaDevServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace tools {

namespace fs = std::filesystem;

struct VopaDevServer::Impl {
  VopaServerOptions options;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  nlohmann::json catalog;
  mutable std::mutex mutex;
  std::condition_variable released;
  bool stopping = false;
  std::vector<VopaReceived> received;
  int queueRequests = 0;
  int failuresLeft = 0;
  bool limitedFailures = false;  // Unavailable turns Normal once failuresLeft is used up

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
  auto absolute = [&base](const std::string& s, const std::string& prefix) {
    if (s.empty() || s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0) return s;
    return base + prefix + s;
  };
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
  catalog = nlohmann::json::parse(text, nullptr, false);
  return catalog.is_object();
}

bool VopaDevServer::QueueAnswer(const nlohmann::json& catalog, const std::string& body, const std::string& baseUrl,
                                const std::string& appIdOverride, std::string& answer) {
  const auto request = nlohmann::json::parse(body, nullptr, false);
  if (!request.is_object()) return false;
  nlohmann::json units = nlohmann::json::object();
  const auto asked = request.value("ad_units", nlohmann::json::array());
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
  impl_->limitedFailures = impl_->options.failuresBeforeNormal > 0;
}

VopaDevServer::~VopaDevServer() { Stop(); }

bool VopaDevServer::ParseMode(const std::string& text, VopaServerMode& mode) {
  if (text == "normal") mode = VopaServerMode::Normal;
  else if (text == "400") mode = VopaServerMode::BadRequest;
  else if (text == "204") mode = VopaServerMode::NoContent;
  else if (text == "503") mode = VopaServerMode::Unavailable;
  else if (text == "stall") mode = VopaServerMode::Stall;
  else return false;
  return true;
}

void VopaDevServer::SetMode(VopaServerMode mode, int failuresBeforeNormal) {
  std::lock_guard lock(impl_->mutex);
  impl_->options.mode = mode;
  impl_->failuresLeft = failuresBeforeNormal;
  impl_->limitedFailures = failuresBeforeNormal > 0;
}

std::vector<VopaReceived> VopaDevServer::Received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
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
  std::ifstream in(catalogPath);
  if (!in) {
    error = "cannot read " + catalogPath.string() + " (make the sample creatives with scripts/make_creatives.py)";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!ParseCatalog(text.str(), s.catalog)) {
    error = catalogPath.string() + " is not a JSON object";
    return false;
  }

  // Every answer closes its connection: stopping the server then never waits for idle keep-alive clients.
  s.server.set_keep_alive_max_count(1);
  s.server.set_keep_alive_timeout(1);
  s.server.Post("/api/queue", [&s](const httplib::Request& req, httplib::Response& res) {
    VopaServerMode mode;
    {
      std::lock_guard lock(s.mutex);
      s.received.push_back({"/api/queue", req.body});
      ++s.queueRequests;
      mode = s.options.mode;
      if (mode == VopaServerMode::Unavailable && s.limitedFailures) {
        if (s.failuresLeft > 0)
          --s.failuresLeft;
        else
          mode = VopaServerMode::Normal;
      }
    }
    s.Log("POST /api/queue " + req.body);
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
        s.Log("  -> 200 " + answer);
        res.set_content(answer, "application/json");
        break;
      }
    }
  });
  s.server.Post("/api/event", [&s](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(s.mutex);
      s.received.push_back({"/api/event", req.body});
    }
    s.Log("POST /api/event " + req.body);
    res.set_content("{}", "application/json");
  });
  const fs::path dir = fs::absolute(s.options.creativesDir);
  s.server.Get("/creatives/(.+)", [&s, dir](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    {
      std::lock_guard lock(s.mutex);
      s.received.push_back({"/creatives/" + name, {}});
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
    s.Log("GET /creatives/" + name);
    res.set_content(bytes.str(), type);
  });
  s.server.Get("/click/(.+)", [&s](const httplib::Request& req, httplib::Response& res) {
    s.Log("GET /click/" + std::string(req.matches[1]));
    res.status = 302;
    res.set_header("Location", "https://play.google.com/store/apps/details?id=" + std::string(req.matches[1]));
  });
  s.server.Get("/impression/(.+)", [&s](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(s.mutex);
      s.received.push_back({"/impression/" + std::string(req.matches[1]), {}});
    }
    s.Log("GET /impression/" + std::string(req.matches[1]));
    res.set_content("ok", "text/plain");
  });

  s.port = s.options.port > 0 ? (s.server.bind_to_port("127.0.0.1", s.options.port) ? s.options.port : -1)
                              : s.server.bind_to_any_port("127.0.0.1");
  if (s.port <= 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(s.options.port) + ": " + BindFailure(s.options.port);
    return false;
  }
  s.thread = std::thread([&s] { s.server.listen_after_bind(); });
  for (int i = 0; i < 5000 && !s.server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void VopaDevServer::Stop() {
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.released.notify_all();
  s.server.stop();
  if (s.thread.joinable()) s.thread.join();
}

}  // namespace tools
