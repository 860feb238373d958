// The framework's single-file downloader: a GET streamed by CoreWebClient into "<destination>.part", watched
// on a worker thread for stalls, flushed and renamed to the destination only once complete (a reader never
// sees half a file, and a run killed mid-transfer leaves only a ".part" file), with its outcome as a
// FileDownloaderStatusCode and a text. An answer without content is a failed download.
//
//   auto d = Norvel::Web::FileDownloadRequest::Create(url, "Temp/x", TargetDirectory::PersistentDataPath, 30000);
//   d->OverwriteIfExists = true;
//   d->Succeded.Add([d] { ... });   // on the main thread (DispatchEventsInMainThread)
//   d->StartDownload();
//
// Keep the shared pointer only as long as you need it: a running download keeps itself alive.
#pragma once

#include "engine/core/Event.h"
#include "framework/assets/FileUtility.h"
#include "platform/http/CoreWebClient.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel::Web {

class FileDownloadRequest : public std::enable_shared_from_this<FileDownloadRequest> {
 public:
  static constexpr int kWatchStepMs = 500;
  static constexpr std::string_view kTimedOut = "Request timed out.";
  static constexpr std::string_view kCancelled = "Request has been cancelled.";
  static constexpr std::string_view kNoSpace = "There is no space on the disk to download the file";
  static constexpr std::string_view kIoErrorFormat = "Unhandled IO exception during file download.\n{0} ";
  static constexpr std::string_view kErrorFormat = "Unhandled exception during file download.\n{0} ";
  static constexpr std::string_view kDestinationExistsFormat =
      "Destination target file ({0}) exists. Set OverwriteIfExists to true, if you want to enable file overwrites.";
  static constexpr std::string_view kNoContentFormat =
      "The server answered without content (HTTP {0}); a download needs a body, nothing was stored.";
  static constexpr std::string_view kUnsafeDestinationFormat =
      "Refusing the download destination \"{0}\": it must be a relative path inside its folder, without \".\" "
      "or \"..\" segments.";
  static constexpr std::string_view kPartSuffix = ".part";

  // The default of DispatchEventsInMainThread for requests created afterwards.
  static inline std::atomic<bool> DispatchEventsToMainThreadByDefault{true};

  // `destination` is relative to `targetDirectory` (and must stay inside it, unless the directory is
  // Global). A `timeoutMs` above 0 replaces the client's 60000 ms.
  static std::shared_ptr<FileDownloadRequest> Create(std::string fileUrl, std::string_view destination,
                                                     Utility::TargetDirectory targetDirectory, int timeoutMs);
  ~FileDownloadRequest();
  FileDownloadRequest(const FileDownloadRequest&) = delete;
  FileDownloadRequest& operator=(const FileDownloadRequest&) = delete;

  // Callback lists. With DispatchEventsInMainThread they are raised on the main thread; otherwise on the
  // transfer or worker thread, so add handlers before StartDownload and do not change them afterwards.
  engine::Event<float> DownloadProgressChangedTo;
  engine::Event<> DownloadProgressChanged;
  engine::Event<> Succeded;
  engine::Event<> Failed;
  engine::Event<> Executed;

  bool OverwriteIfExists = false;
  bool DispatchEventsInMainThread = DispatchEventsToMainThreadByDefault.load();

  // Puts the complete "<destination>.part" file in place, on the download's worker thread (not the main
  // thread, not the shared HTTP thread) before Succeded is raised;
  // returns an empty text, or why it failed (the request then fails with FileSaveFailed). Without one the
  // part file is renamed to the destination. The step may rename it elsewhere.
  using CommitStep = std::function<std::string(const std::filesystem::path& partFile, const WebResult& result)>;
  void SetCommitStep(CommitStep step) { commitStep_ = std::move(step); }

  void StartDownload();
  // Asks the client to stop; the request then fails with WebRequestCanceled.
  void CancelDownload();

  // The whole transfer may take at most this long (0: no limit; default: the client's); passing it fails
  // the request with Timeout. A body above `maxBytes` (0: no limit) fails it with BadWebRequest.
  void SetTransferTimeLimit(int milliseconds) { request_.SetTransferTimeLimit(milliseconds); }
  void SetMaxBytes(std::int64_t maxBytes) { request_.SetMaxDownloadBytes(maxBytes); }

  const std::string& fileUrl() const { return fileUrl_; }
  const std::string& destinationPath() const { return destinationPath_; }
  std::string partPath() const { return destinationPath_ + std::string(kPartSuffix); }
  float DownloadProgress() const { return progress_.load(); }
  bool Completed() const { return completed_.load(); }
  std::string Error() const;
  std::int32_t StatusCode() const;
  // A header of the response (after completion).
  std::optional<std::string> ResponseHeader(std::string_view name) const { return request_.ResponseHeader(name); }
  CoreWebClient& request() { return request_; }

 private:
  FileDownloadRequest(std::string fileUrl, std::string destinationPath, int timeoutMs);
  void Work();
  void OnClientProgress(const Web::DownloadProgress& p);
  void OnClientCompleted(const WebResult& r);
  void Commit(const WebResult& result);  // on the worker: checks, flushes and puts the file in place
  void Succeed();
  void FailRequest(std::string errorMessage, std::int32_t statusCode);
  void RemoveCreatedFolders();
  // Raises on the main thread or at once, as DispatchEventsInMainThread says.
  void ExecuteEvent(std::function<void(FileDownloadRequest&)> raise);

  std::string fileUrl_;
  std::string destinationPath_;
  std::string refusal_;  // why the destination is refused; empty when it is usable
  std::vector<std::filesystem::path> createdFolders_;  // by StartDownload, deepest first
  CommitStep commitStep_;
  int timeoutMs_;
  CoreWebClient request_;
  std::atomic<float> progress_{0.f};
  std::atomic<bool> completed_{false};
  std::atomic<bool> started_{false};
  std::atomic<int> stallCounter_{0};
  mutable std::mutex mutex_;  // error_, statusCode_; and the watcher's wake-up
  std::condition_variable wake_;
  std::string error_;
  std::int32_t statusCode_ = 0;
  std::optional<WebResult> transferred_;  // a complete transfer, handed from the client to the worker
};

}  // namespace Norvel::Web
