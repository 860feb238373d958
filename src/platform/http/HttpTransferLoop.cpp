// The shared transfer thread: one curl multi handle drives every request, so keep-alive connections, DNS
// answers and TLS sessions are reused between the program's many small downloads.
#include "platform/http/HttpTransferLoop.h"

#include "engine/core/SharedLibrary.h"

// The library is opened at run time: calls go through the table below, not curl's checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Norvel::Web::detail {
namespace {

// libcurl's functions, opened from the library when the first transfer starts: a run that downloads
// nothing does not load it and the TLS, name-lookup and directory libraries behind it.
// clang-format off
#define SANDBASH_CURL_FUNCTIONS(X)                                                                   \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo) \
  X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all) X(curl_multi_init)               \
  X(curl_multi_add_handle) X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_poll)      \
  X(curl_multi_wakeup) X(curl_multi_info_read)
// clang-format on

SANDBASH_SHARED_LIBRARY_TABLE(CurlLibrary, SANDBASH_CURL_FUNCTIONS)

const CurlLibrary& Curl() {
  // The ABI built against.
  static const CurlLibrary curl = CurlLibrary::Open("libcurl.so.4", "the HTTP library");
  return curl;
}

constexpr const char* kUserAgent = "SandbashRally/0.1 libcurl";
constexpr long kMaxRedirects = 10;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

CURL* Easy(Transfer& t) { return static_cast<CURL*>(t.easy); }

long ResponseCode(Transfer& t) {
  long status = 0;
  Curl().curl_easy_getinfo(Easy(t), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool IsSuccessStatus(long status) { return status >= 200 && status < 300; }

std::string ReasonPhrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
  }
}

void ReportProgress(Transfer& t) {
  if (!t.onProgress || !t.easy || t.bytesReceived == t.lastReported) return;
  t.lastReported = t.bytesReceived;
  curl_off_t length = -1;
  Curl().curl_easy_getinfo(Easy(t), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  DownloadProgress p;
  p.bytesReceived = t.bytesReceived;
  p.totalBytesToReceive = length;
  if (length > 0) p.progressPercentage = static_cast<int>(std::min<std::int64_t>(100, t.bytesReceived * 100 / length));
  t.onProgress(p);
}

bool OpenDestination(Transfer& t) {
  t.fd = ::open(t.destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (t.fd < 0 && errno == ENOENT && t.createFolders && t.destination.has_parent_path()) {
    // The folder was there when the download started, but another download that failed meanwhile may
    // have taken it away as empty: make it again.
    std::error_code ec;
    std::filesystem::create_directories(t.destination.parent_path(), ec);
    t.fd = ::open(t.destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (t.fd < 0) {
    t.writeErrno = errno;
    return false;
  }
  t.fileCreated = true;
  return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (t.cancelRequested.load(std::memory_order_relaxed)) return CURL_WRITEFUNC_ERROR;
  if (t.toFile) {
    // An error page is not the file: drop it, the completion reports the status.
    if (!IsSuccessStatus(ResponseCode(t))) return length;
  }
  if (t.maxBodyBytes > 0 && t.bytesReceived + static_cast<std::int64_t>(length) > t.maxBodyBytes) {
    t.tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (t.toFile) {
    if (t.fd < 0 && !OpenDestination(t)) return CURL_WRITEFUNC_ERROR;
    size_t written = 0;
    while (written < length) {
      ssize_t n = ::write(t.fd, data + written, length - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        t.writeErrno = errno;
        return CURL_WRITEFUNC_ERROR;
      }
      written += static_cast<size_t>(n);
    }
  } else {
    t.response.body.append(data, length);
  }
  t.bytesReceived += static_cast<std::int64_t>(length);
  t.lastActivity = std::chrono::steady_clock::now();
  ReportProgress(t);
  return length;
}

// Called by curl during the transfer; counts uploaded bytes as activity too.
int OnTransferInfo(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto& t = *static_cast<Transfer*>(user);
  const std::int64_t seen = dlnow + ulnow;
  if (seen != t.lastSeenBytes) {
    t.lastSeenBytes = seen;
    t.lastActivity = std::chrono::steady_clock::now();
  }
  return 0;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  t.lastActivity = std::chrono::steady_clock::now();
  ReadHeaderLine(std::string_view(data, length), t.response, t.sawStatusLine);
  return length;
}

// Returns an empty text on success, else why the handle could not be prepared.
std::string Setup(Transfer& t) {
  CURL* easy = Curl().curl_easy_init();
  if (!easy) return "libcurl could not create a transfer handle (out of memory?)";
  t.easy = easy;
  const WebRequest& r = t.request;
  Curl().curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
  Curl().curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
  Curl().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl().curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
  Curl().curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  Curl().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  Curl().curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
  Curl().curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
  Curl().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  Curl().curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  Curl().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  Curl().curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  Curl().curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024L);
  // Certificate checks stay on: these are the defaults, set explicitly so no build can lose them.
  Curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!t.caFile.empty()) Curl().curl_easy_setopt(easy, CURLOPT_CAINFO, t.caFile.c_str());
  // Time-outs: curl ends a slow connect; the loop itself ends a transfer that goes `timeoutMs` without a
  // byte (curl's own low-speed check averages over several seconds and would react far too late).
  Curl().curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.timeoutMs));
  // An announced length above the limit is refused before the body arrives; OnBody counts the rest.
  if (t.maxBodyBytes > 0)
    Curl().curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBodyBytes));
  Curl().curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  Curl().curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
  Curl().curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
  t.startedAt = t.lastActivity = std::chrono::steady_clock::now();

  if (r.method == "GET") {
    Curl().curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (r.method == "HEAD") {
    Curl().curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    if (r.method == "POST") {
      Curl().curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else {
      Curl().curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    Curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    Curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
  }
  curl_slist* list = nullptr;
  for (const auto& [name, value] : r.headers) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = Curl().curl_slist_append(list, line.c_str());
    if (!next) {
      Curl().curl_slist_free_all(list);
      return "libcurl could not store the request headers (out of memory?)";
    }
    list = next;
  }
  // curl would send "Expect: 100-continue" for larger bodies and wait a second for the answer.
  if (r.method != "GET" && r.method != "HEAD") list = Curl().curl_slist_append(list, "Expect:");
  t.headerList = list;
  if (list) Curl().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  return {};
}

void Cleanup(Transfer& t) {
  if (t.easy) Curl().curl_easy_cleanup(Easy(t));
  t.easy = nullptr;
  if (t.headerList) Curl().curl_slist_free_all(static_cast<curl_slist*>(t.headerList));
  t.headerList = nullptr;
}

WebError IoError(const Transfer& t, int err) {
  return {WebErrorKind::Io, err, "Cannot write " + t.destination.string() + ": " + std::strerror(err)};
}

void Complete(Transfer& t, CURLcode rc) {
  WebResult result;
  long status = t.easy ? ResponseCode(t) : 0;
  if (t.easy) {
    char* effective = nullptr;
    Curl().curl_easy_getinfo(Easy(t), CURLINFO_EFFECTIVE_URL, &effective);
    if (effective) result.response.effectiveUrl = effective;
  }
  result.hasResponse = status != 0;
  result.response.statusCode = status;
  result.response.headers = std::move(t.response.headers);
  result.response.body = std::move(t.response.body);
  result.response.bodyBytes = t.bytesReceived;

  if (t.cancelRequested.load()) {
    result.cancelled = true;
  } else if (t.stalled) {
    result.error = WebError{WebErrorKind::Transfer, WebError::kTimedOut,
                            "No data received for " + std::to_string(t.timeoutMs) + " ms: read time-out."};
  } else if (t.overTime) {
    result.error = WebError{WebErrorKind::Transfer, WebError::kTimedOut,
                            "The transfer took longer than its limit of " + std::to_string(t.timeLimitMs) +
                                " ms: overall time-out."};
  } else if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    result.error = WebError{WebErrorKind::Transfer, WebError::kTooLarge,
                            "The answer is larger than the limit of " + std::to_string(t.maxBodyBytes) +
                                " bytes for this request."};
  } else if (t.writeErrno != 0) {
    result.error = IoError(t, t.writeErrno);
  } else if (rc != CURLE_OK) {
    std::string message =
        t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(Curl().curl_easy_strerror(rc));
    result.error = WebError{WebErrorKind::Transfer, static_cast<int>(rc), std::move(message)};
  } else if (status >= 400 || (t.toFile && !IsSuccessStatus(status))) {
    std::string reason = ReasonPhrase(status);
    result.error = WebError{WebErrorKind::Http, static_cast<int>(status),
                            "The remote server returned an error: (" + std::to_string(status) + ")" +
                                (reason.empty() ? std::string() : " " + reason) + "."};
  }

  if (t.toFile) {
    if (result.Succeeded()) {
      // An empty body still makes an (empty) file.
      if (t.fd < 0 && !OpenDestination(t)) result.error = IoError(t, t.writeErrno);
      if (t.fd >= 0 && ::close(t.fd) != 0 && !result.error) result.error = IoError(t, errno);
      t.fd = -1;
    }
    if (t.fd >= 0) ::close(t.fd);
    t.fd = -1;
    if (!result.Succeeded() && t.fileCreated) {
      std::error_code ec;
      std::filesystem::remove(t.destination, ec);
    }
  } else {
    ReportProgress(t);
  }
  Cleanup(t);
  auto done = std::move(t.onDone);
  t.onProgress = nullptr;
  if (done) done(std::move(result));
}

}  // namespace

void ReadHeaderLine(std::string_view raw, WebResponse& response, bool& sawStatusLine) {
  std::string_view line = Trim(raw);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response starts (after a redirect or a 100 Continue): only the final one's headers count.
    response.headers.clear();
    sawStatusLine = true;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    // A header's name is a token; a line whose name is not (empty, control characters, spaces inside)
    // is no header and is skipped rather than stored under a garbled name.
    const std::string_view name = Trim(line.substr(0, colon));
    const bool token = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
    if (token) response.headers.emplace_back(std::string(name), std::string(Trim(line.substr(colon + 1))));
  }
}

namespace {

class Loop {
 public:
  Loop() {
    if (Curl().loaded) {
      Curl().curl_global_init(CURL_GLOBAL_DEFAULT);
      multi_ = Curl().curl_multi_init();
      thread_ = std::thread([this] { Run(); });
    } else {
      thread_ = std::thread([this] { RunWithoutLibrary(); });
    }
  }

  void Add(std::shared_ptr<Transfer> t) {
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(t));
    }
    Wake();
  }
  void Wake() {
    if (multi_)
      Curl().curl_multi_wakeup(multi_);
    else
      wake_.notify_one();
  }

 private:
  // Without libcurl every transfer fails on the loop's thread, as a failed connection would, saying why.
  void RunWithoutLibrary() {
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> adds;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !pending_.empty(); });
        adds.swap(pending_);
      }
      for (auto& t : adds) {
        std::snprintf(t->errorBuffer, sizeof t->errorBuffer, "%s", Curl().error.c_str());
        Complete(*t, CURLE_FAILED_INIT);
      }
    }
  }

  void Run() {
    std::vector<std::shared_ptr<Transfer>> adds;
    std::vector<std::shared_ptr<Transfer>> finished;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        adds.swap(pending_);
      }
      for (auto& t : adds) {
        std::string problem = Setup(*t);
        if (!problem.empty() || Curl().curl_multi_add_handle(multi_, Easy(*t)) != CURLM_OK) {
          if (problem.empty()) problem = "libcurl refused the transfer";
          std::snprintf(t->errorBuffer, sizeof t->errorBuffer, "%s", problem.c_str());
          Complete(*t, CURLE_FAILED_INIT);
          continue;
        }
        active_.emplace(t->easy, t);
      }
      adds.clear();

      const auto now = std::chrono::steady_clock::now();
      auto nextDeadline = now + std::chrono::milliseconds(1000);
      for (auto& [easy, t] : active_) {
        const auto deadline = t->lastActivity + std::chrono::milliseconds(t->timeoutMs);
        const auto limit = t->timeLimitMs > 0 ? t->startedAt + std::chrono::milliseconds(t->timeLimitMs)
                                              : std::chrono::steady_clock::time_point::max();
        if (t->cancelRequested.load()) {
          finished.push_back(t);
        } else if (now >= limit) {
          t->overTime = true;
          finished.push_back(t);
        } else if (now >= deadline) {
          t->stalled = true;
          finished.push_back(t);
        } else {
          nextDeadline = std::min({nextDeadline, deadline, limit});
        }
      }
      for (auto& t : finished) {
        Curl().curl_multi_remove_handle(multi_, Easy(*t));
        active_.erase(t->easy);
        Complete(*t, CURLE_ABORTED_BY_CALLBACK);
      }
      finished.clear();

      int running = 0;
      Curl().curl_multi_perform(multi_, &running);
      int queued = 0;
      while (CURLMsg* msg = Curl().curl_multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = active_.find(msg->easy_handle);
        if (it == active_.end()) continue;
        auto t = it->second;
        CURLcode rc = msg->data.result;
        Curl().curl_multi_remove_handle(multi_, msg->easy_handle);
        active_.erase(it);
        Complete(*t, rc);
      }
      const auto waitMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(nextDeadline - std::chrono::steady_clock::now());
      Curl().curl_multi_poll(multi_, nullptr, 0,
                             static_cast<int>(std::clamp<std::int64_t>(waitMs.count() + 1, 1, 1000)),
                             nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;  // the loop without libcurl waits on this
  std::vector<std::shared_ptr<Transfer>> pending_;
  std::unordered_map<void*, std::shared_ptr<Transfer>> active_;
  std::thread thread_;
};

Loop& Instance() {
  // Deliberately immortal: worker threads may still hand over or finish transfers while the process exits,
  // and a destroyed loop would be a use-after-free for them. The OS reclaims the thread and its sockets.
  static Loop* const loop = new Loop();  // NOLINT(cppcoreguidelines-owning-memory)
  return *loop;
}

}  // namespace

void StartTransfer(std::shared_ptr<Transfer> transfer) { Instance().Add(std::move(transfer)); }
void WakeTransferLoop() { Instance().Wake(); }

}  // namespace Norvel::Web::detail
