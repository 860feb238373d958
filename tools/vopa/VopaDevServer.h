// A local stand-in of the Vopa ad server for development and tests: answers "api/queue" from a folder of
// sample creatives (its catalog.json), takes "api/event", serves the creative files, and logs what it
// receives. It can be told to answer 400, 204 or 503, or to stall, so every path of the connector can be
// tried offline. Listens on 127.0.0.1 only. It holds up against careless or hostile clients: bodies above a
// limit are refused with 413, a request must arrive whole within a time limit (a client that trickles its
// header lines is cut off instead of keeping a worker), only the latest requests are kept, and log lines
// are bounded, with advertising ids masked.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace tools {

enum class VopaServerMode { Normal, BadRequest, NoContent, Unavailable, Stall };

struct VopaServerOptions {
  std::filesystem::path creativesDir;  // holds catalog.json and the files it names
  int port = 0;                        // 0: a free port
  VopaServerMode mode = VopaServerMode::Normal;
  int failuresBeforeNormal = 0;        // with Unavailable: answer 503 this many times, then normally (0: always)
  std::string appIdOverride;           // answer for another app id than asked (to try the warning)
  std::function<void(const std::string&)> log;  // one line per request; stderr when empty
  std::size_t maxBodyBytes = 64 * 1024;          // larger request bodies are answered 413
  std::size_t keptRequests = 256;                // Received() holds the latest this many
  std::size_t maxLoggedBody = 300;               // bytes of a body or answer quoted in a log line
  std::chrono::milliseconds requestTimeout{2000};  // to receive a request's line, headers and body
  int workers = 16;                              // requests served at the same time
};

struct VopaReceived {
  std::string path;  // "/api/queue", "/api/event", "/creatives/..."
  std::string body;
};

class VopaDevServer {
 public:
  explicit VopaDevServer(VopaServerOptions options);
  ~VopaDevServer();
  VopaDevServer(const VopaDevServer&) = delete;
  VopaDevServer& operator=(const VopaDevServer&) = delete;

  // Starts listening; false (with `error`) when the port is taken or the catalog cannot be read.
  bool Start(std::string& error);
  void Stop();
  int port() const;
  std::string BaseUrl() const;  // "http://127.0.0.1:<port>/"
  void SetMode(VopaServerMode mode, int failuresBeforeNormal = 0);
  std::vector<VopaReceived> Received() const;  // the latest requests, oldest first
  int QueueRequests() const;

  // "normal", "400", "204", "503", "stall"; false for anything else.
  static bool ParseMode(const std::string& text, VopaServerMode& mode) {
    if (text == "normal") mode = VopaServerMode::Normal;
    else if (text == "400") mode = VopaServerMode::BadRequest;
    else if (text == "204") mode = VopaServerMode::NoContent;
    else if (text == "503") mode = VopaServerMode::Unavailable;
    else if (text == "stall") mode = VopaServerMode::Stall;
    else return false;
    return true;
  }
  // The catalog.json text as the server keeps it; false when it is not a JSON object.
  static bool ParseCatalog(const std::string& text, nlohmann::json& catalog);
  // The answer to an "api/queue" body: the asked kinds' creatives of `catalog`, relative names made
  // addresses under `baseUrl`. False when the body is not a JSON object (the server answers 400).
  static bool QueueAnswer(const nlohmann::json& catalog, const std::string& body, const std::string& baseUrl,
                          const std::string& appIdOverride, std::string& answer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tools
