// The program's HTTP client on libcurl: text requests (GET, POST, ...) and GETs streamed straight into a
// file, with progress, cancel, time-outs, the response's status and headers, and TLS with certificate checks.
//
// Every transfer of every client runs on one shared transfer thread (a curl multi handle), so connections
// are reused between requests. Progress and completion handlers are called on that thread: keep them
// short and hand anything that touches the game or the services to the main thread (the framework's
// ThreadUtility::ExecuteOnMainThread does exactly that).
//
//   Norvel::Web::CoreWebClient client;
//   client.SetTimeout(10000);
//   client.SendAsync({.method = "POST", .url = url, .headers = {{"Content-Type", "application/json"}},
//                     .body = json},
//                    [](const Norvel::Web::WebResult& r) { /* transfer thread */ });
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Norvel::Web {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct WebRequest {
  std::string method = "GET";  // any HTTP method token; a body is sent for every method but GET and HEAD
  std::string url;             // http:// or https:// only; other schemes are refused
  HeaderList headers;          // sent as given
  std::string body;            // sent as given (POST, PUT, ...)
  bool followRedirects = true; // false: a 3xx answer is handed back as it is (its Location header readable)
  // A body larger than this ends the request with a TooLarge transfer error (0: no limit). Text answers
  // are held in memory, so the default is small.
  std::int64_t maxBodyBytes = 16ll * 1024 * 1024;
};

struct WebResponse {
  long statusCode = 0;      // HTTP status of the final response; 0 when the server sent none
  HeaderList headers;       // headers of the final response, in the order received
  std::string body;         // text requests only; a file download writes its body to the file
  std::string effectiveUrl; // address of the final response after redirects
  std::int64_t bodyBytes = 0;  // body bytes received (for file downloads: written to the file)

  // First header with that name, compared without regard to case; none when absent.
  std::optional<std::string> GetHeader(std::string_view name) const;
};

enum class WebErrorKind {
  Transfer,  // connection, TLS, time-out, a body shorter or longer than announced, a malformed answer
  Http,      // the server answered with an error status (400 and above; for file downloads anything but 2xx)
  Io,        // the destination file could not be created or written (code = errno)
  Refused,   // the request itself is unusable (bad scheme, client busy); never reached the network
};

struct WebError {
  // Transfer codes (CURLcode values) that callers tell apart from other transfer errors.
  static constexpr int kTimedOut = 28;  // connect, read or overall time limit passed
  static constexpr int kTooLarge = 63;  // the body is larger than the request's limit

  WebErrorKind kind = WebErrorKind::Transfer;
  int code = 0;          // CURLcode for Transfer, the HTTP status for Http, errno for Io
  std::string message;   // names what went wrong
};

struct WebResult {
  WebResponse response;
  bool hasResponse = false;       // a status line arrived
  bool cancelled = false;         // CancelAsync() ended it (error is then empty)
  std::optional<WebError> error;  // set on failure (not for a cancel)

  bool Succeeded() const { return !cancelled && !error; }
};

struct DownloadProgress {
  std::int64_t bytesReceived = 0;
  std::int64_t totalBytesToReceive = -1;  // -1 when the server announced no length
  int progressPercentage = 0;             // 0..100; 0 while the length is unknown
};

namespace detail {
struct Transfer;
}

class CoreWebClient {
 public:
  static constexpr int kDefaultTimeoutMs = 60000;

  using ProgressHandler = std::function<void(const DownloadProgress&)>;
  using CompletedHandler = std::function<void(const WebResult&)>;

  CoreWebClient();
  ~CoreWebClient();  // cancels a running transfer; no handler is called after this returns
  CoreWebClient(const CoreWebClient&) = delete;
  CoreWebClient& operator=(const CoreWebClient&) = delete;

  // Milliseconds allowed to connect and, once connected, to go without receiving a byte (the read time-out;
  // curl counts it in whole seconds, rounded up). A value below 1 is ignored.
  int timeout() const { return timeoutMs_.load(); }
  void SetTimeout(int milliseconds);

  // Overall limit of one transfer, however steadily bytes arrive (0: none). A transfer that passes it
  // ends with a kTimedOut transfer error of its own message.
  static constexpr int kDefaultTransferTimeLimitMs = 30 * 60 * 1000;
  int transferTimeLimit() const { return timeLimitMs_.load(); }
  void SetTransferTimeLimit(int milliseconds);  // below 0 is ignored
  // Largest body DownloadFileAsync accepts (0: no limit); a larger one ends with a kTooLarge transfer error
  // and leaves no file. Text requests carry their own limit (WebRequest::maxBodyBytes).
  static constexpr std::int64_t kDefaultMaxDownloadBytes = 2ll * 1024 * 1024 * 1024;
  std::int64_t maxDownloadBytes() const { return maxDownloadBytes_.load(); }
  void SetMaxDownloadBytes(std::int64_t bytes);  // below 0 is ignored
  // Whether DownloadFileAsync makes the destination's folder when it is missing (default: no, that is an
  // Io error). Downloaders whose folders others may tidy away meanwhile turn it on.
  void SetCreateMissingFolders(bool create) { createFolders_.store(create); }

  // Handlers for DownloadFileAsync. Set them before starting; SetDownloadFileCompleted(nullptr) may be called
  // from any thread at any time and guarantees the old handler is not called afterwards.
  void SetDownloadProgressChanged(ProgressHandler handler);
  void SetDownloadFileCompleted(CompletedHandler handler);

  // Streams a GET of `url` into `destination` (created or truncated when the first byte of a successful
  // answer arrives; removed again when the transfer fails or is cancelled). Returns false, and calls
  // nothing, when the client is busy or the address is not http(s): LastError() says why.
  bool DownloadFileAsync(const std::string& url, const std::filesystem::path& destination);

  // A text request; `completed` is called once on the transfer thread. Returns false as above.
  bool SendAsync(const WebRequest& request, CompletedHandler completed);

  // Blocking form for worker threads (never call it on the main thread: it waits for the network).
  WebResult Send(const WebRequest& request);

  // Asks the running transfer to stop; it then completes with `cancelled` set.
  void CancelAsync();
  bool IsBusy() const;

  // The last transfer's outcome, kept until the next one starts.
  long StatusCode() const;  // HTTP status of the last response, 400 when there was none
  std::optional<WebResponse> LastResponse() const;
  std::optional<WebError> LastError() const;
  std::optional<std::string> ResponseHeader(std::string_view name) const;

  // Process-wide trust store for https: empty uses the system's certificate store. Checks are always on.
  static void SetCertificateAuthorityFile(const std::filesystem::path& pemFile);
  static std::filesystem::path CertificateAuthorityFile();

 private:
  bool Start(std::shared_ptr<detail::Transfer> transfer, CompletedHandler completed);

  struct Shared;  // what the transfer thread may touch, also after this client is gone
  std::shared_ptr<Shared> shared_;
  std::atomic<int> timeoutMs_{kDefaultTimeoutMs};
  std::atomic<int> timeLimitMs_{kDefaultTransferTimeLimitMs};
  std::atomic<std::int64_t> maxDownloadBytes_{kDefaultMaxDownloadBytes};
  std::atomic<bool> createFolders_{false};
};

}  // namespace Norvel::Web
