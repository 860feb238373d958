// The one thread that runs every HTTP transfer of the program on a curl multi handle.
// Internal to the HTTP client: CoreWebClient fills a Transfer and hands it over; the loop reports back
// through the Transfer's two callbacks, on its own thread.
#pragma once

#include "platform/http/CoreWebClient.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Norvel::Web::detail {

struct Transfer {
  // What to do (written before the hand-over, read-only afterwards).
  WebRequest request;
  bool toFile = false;
  std::filesystem::path destination;
  bool createFolders = false;  // make the destination's folder when it is missing
  int timeoutMs = CoreWebClient::kDefaultTimeoutMs;    // read time-out: longest wait for a byte
  int timeLimitMs = 0;                                 // overall limit of the transfer; 0: none
  std::int64_t maxBodyBytes = 0;                       // 0: no limit
  std::filesystem::path caFile;

  std::function<void(const DownloadProgress&)> onProgress;  // body bytes arrived (file downloads)
  std::function<void(WebResult)> onDone;                    // exactly once

  std::atomic<bool> cancelRequested{false};

  // Loop-thread state.
  void* easy = nullptr;  // CURL*
  void* headerList = nullptr;  // curl_slist*
  char errorBuffer[256] = {};  // CURL_ERROR_SIZE
  int fd = -1;
  bool fileCreated = false;
  int writeErrno = 0;
  WebResponse response;
  bool sawStatusLine = false;
  std::int64_t bytesReceived = 0;
  std::int64_t lastReported = -1;
  std::chrono::steady_clock::time_point startedAt;
  std::chrono::steady_clock::time_point lastActivity;  // start, then every byte that arrives or leaves
  std::int64_t lastSeenBytes = 0;
  bool stalled = false;                                 // ended by the read time-out
  bool overTime = false;                                // ended by the overall time limit
  bool tooLarge = false;                                // the body passed maxBodyBytes
};

// One header line as curl hands it over (status line or "Name: value", with its line end): a status line
// starts a new response (after a redirect or a 100 Continue) and clears the headers gathered so far;
// a header whose name is an HTTP token is added trimmed; anything else is ignored.
void ReadHeaderLine(std::string_view line, WebResponse& response, bool& sawStatusLine);

// Hands a transfer to the loop thread (started on first use). Never blocks on the network.
void StartTransfer(std::shared_ptr<Transfer> transfer);
// Makes the loop look at cancel requests now.
void WakeTransferLoop();

}  // namespace Norvel::Web::detail
