// FileDownloadRequest: the transfer runs on the HTTP client's thread; a worker of a small thread pool
// watches it for stalls in steps of 500 ms and ends it when nothing arrived for longer than the timeout.
#include "framework/assets/FileDownloadRequest.h"

#include "framework/assets/AssetsUtility.h"
#include "framework/assets/FileDownloaderStatusCode.h"
#include "framework/core/Log.h"
#include "framework/core/ThreadUtility.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <system_error>
#include <cstring>
#include <thread>

namespace Norvel::Web {
namespace fs = std::filesystem;

namespace {

std::string Substitute(std::string_view format, std::string_view value) {
  std::string out(format);
  if (auto at = out.find("{0}"); at != std::string::npos) out.replace(at, 3, value);
  return out;
}

// Background threads for the download watchers. A thread that finds no work for a while ends; a new one
// starts whenever every existing thread is busy, so a watcher never waits behind another.
class WorkerPool {
 public:
  void Run(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ == 0) {
      std::thread([this] { Loop(); }).detach();
    } else {
      cv_.notify_one();
    }
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      const bool got = cv_.wait_for(lock, std::chrono::seconds(30), [this] { return !jobs_.empty(); });
      --idle_;
      if (!got) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // drop what the job held before sleeping again
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  int idle_ = 0;
};

WorkerPool& Pool() {
  // Immortal for the same reason as the transfer thread: detached workers may outlive static destruction.
  static WorkerPool* const pool = new WorkerPool();  // NOLINT(cppcoreguidelines-owning-memory)
  return *pool;
}

bool IsDiskFull(int err) { return err == ENOSPC || err == EDQUOT; }

// Flushes a file's bytes (or, for a folder, its entries) to the disk; false with errno set when it fails.
bool FlushToDisk(const fs::path& path, bool folder) {
  const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

// The default commit: the complete part file becomes the destination.
std::string RenameIntoPlace(const fs::path& part, const fs::path& destination) {
  std::error_code ec;
  fs::rename(part, destination, ec);
  if (ec) return "Cannot move " + part.string() + " to " + destination.string() + ": " + ec.message();
  FlushToDisk(destination.parent_path(), true);
  return {};
}

}  // namespace

std::shared_ptr<FileDownloadRequest> FileDownloadRequest::Create(std::string fileUrl, std::string_view destination,
                                                                 Utility::TargetDirectory targetDirectory,
                                                                 int timeoutMs) {
  std::error_code ec;
  // Inside an application folder the destination must stay inside it, whoever computed it.
  const bool safe = targetDirectory == Utility::TargetDirectory::Global || Assets::AssetsUtility::IsSafeRelativePath(destination);
  fs::path absolute = Utility::FileUtility::GetGlobalPathToFile(safe ? destination : "refused", targetDirectory);
  absolute = fs::absolute(absolute, ec).lexically_normal();
  std::shared_ptr<FileDownloadRequest> r(new FileDownloadRequest(std::move(fileUrl), absolute.string(), timeoutMs));
  if (!safe) r->refusal_ = Substitute(kUnsafeDestinationFormat, destination);
  std::weak_ptr<FileDownloadRequest> weak = r;
  r->request_.SetDownloadProgressChanged([weak](const Web::DownloadProgress& p) {
    if (auto self = weak.lock()) self->OnClientProgress(p);
  });
  r->request_.SetDownloadFileCompleted([weak](const WebResult& result) {
    if (auto self = weak.lock()) self->OnClientCompleted(result);
  });
  return r;
}

FileDownloadRequest::FileDownloadRequest(std::string fileUrl, std::string destinationPath, int timeoutMs)
    : fileUrl_(std::move(fileUrl)), destinationPath_(std::move(destinationPath)), timeoutMs_(60000) {
  if (timeoutMs > 0) timeoutMs_ = timeoutMs;
  request_.SetTimeout(timeoutMs_);
  // A failed download elsewhere may remove the (still empty) folder before this one's first byte arrives.
  request_.SetCreateMissingFolders(true);
}

FileDownloadRequest::~FileDownloadRequest() = default;

std::string FileDownloadRequest::Error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::int32_t FileDownloadRequest::StatusCode() const {
  std::lock_guard lock(mutex_);
  return statusCode_;
}

void FileDownloadRequest::StartDownload() {
  if (started_.exchange(true)) {
    Log::Warning("The file download has already been started; a request downloads once.");
    return;
  }
  if (!refusal_.empty()) {
    Log::Error(refusal_);
    FailRequest(refusal_, FileDownloaderStatusCode::FileSaveFailed);
    return;
  }
  std::error_code ec;
  const fs::path destination(destinationPath_);
  if (fs::exists(fs::symlink_status(destination, ec)) && !OverwriteIfExists) {
    FailRequest(Substitute(kDestinationExistsFormat, destinationPath_), FileDownloaderStatusCode::FileAlreadyExist);
    return;
  }
  if (destination.has_parent_path()) {
    // Remember the folders made here: a failed download takes them away again.
    for (fs::path folder = destination.parent_path(); !folder.empty() && !fs::exists(fs::symlink_status(folder, ec));
         folder = folder.parent_path()) {
      createdFolders_.push_back(folder);
      if (folder == folder.root_path()) break;
    }
    fs::create_directories(destination.parent_path(), ec);
    if (ec) {
      // Name the part of the path that is in the way when a file holds a folder's place.
      std::string why = ec.message();
      for (fs::path folder = destination.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(folder, ignored)) && !fs::is_directory(folder, ignored)) {
          why = folder.string() + " is a file, not a folder";
          break;
        }
        if (folder == folder.root_path()) break;
      }
      FailRequest(Substitute(kIoErrorFormat, "Cannot create the folder " + destination.parent_path().string() +
                                                 ": " + why),
                  FileDownloaderStatusCode::FileSaveFailed);
      return;
    }
  }
  Pool().Run([self = shared_from_this()] { self->Work(); });
}

void FileDownloadRequest::Work() {
  try {
    if (!request_.DownloadFileAsync(fileUrl_, partPath())) {
      auto why = request_.LastError();
      FailRequest(Substitute(kErrorFormat, why ? why->message : "the web client refused the download"),
                  FileDownloaderStatusCode::FileSaveFailed);
      return;
    }
    const int limit = timeoutMs_ / kWatchStepMs;
    std::unique_lock lock(mutex_);
    while (!completed_.load()) {
      if (transferred_) {
        // The body is all there: flushing and committing it is this thread's work, so that neither the
        // main thread nor the shared transfer thread (and the other transfers on it) wait for the disk.
        WebResult result = std::move(*transferred_);
        transferred_.reset();
        lock.unlock();
        Commit(result);
        return;
      }
      if (request_.IsBusy() && stallCounter_.load() > limit) {
        lock.unlock();
        // Unhook first so the cancel's own completion does not report a cancellation instead.
        request_.SetDownloadFileCompleted(nullptr);
        request_.CancelAsync();
        FailRequest(std::string(kTimedOut), FileDownloaderStatusCode::Timeout);
        return;
      }
      if (wake_.wait_for(lock, std::chrono::milliseconds(kWatchStepMs),
                         [this] { return completed_.load() || transferred_.has_value(); }))
        continue;
      ++stallCounter_;
    }
  } catch (const std::exception& e) {
    FailRequest(Substitute(kErrorFormat, e.what()), FileDownloaderStatusCode::FileSaveFailed);
  }
}

void FileDownloadRequest::CancelDownload() { request_.CancelAsync(); }

void FileDownloadRequest::OnClientProgress(const Web::DownloadProgress& p) {
  stallCounter_.store(0);
  const float value = static_cast<float>(p.progressPercentage) / 100.f;
  // Posting only changes keeps the main thread's share small; the stall watch still sees every chunk.
  if (progress_.exchange(value) == value) return;
  ExecuteEvent([value](FileDownloadRequest& r) {
    r.DownloadProgressChanged.Invoke();
    r.DownloadProgressChangedTo.Invoke(value);
  });
}

void FileDownloadRequest::OnClientCompleted(const WebResult& r) {
  if (r.error) {
    const WebError& e = *r.error;
    if (e.kind == WebErrorKind::Io) {
      if (IsDiskFull(e.code)) {
        FailRequest(std::string(kNoSpace), FileDownloaderStatusCode::NoSpaceOnDisk);
      } else {
        FailRequest(Substitute(kIoErrorFormat, e.message), FileDownloaderStatusCode::FileSaveFailed);
      }
      return;
    }
    if (e.kind == WebErrorKind::Transfer && e.code == WebError::kTimedOut) {
      FailRequest(e.message, FileDownloaderStatusCode::Timeout);
    } else if (e.kind == WebErrorKind::Transfer && e.code == WebError::kTooLarge) {
      FailRequest(e.message, FileDownloaderStatusCode::BadWebRequest);
    } else {
      FailRequest(e.message, FileDownloaderStatusCode::AnalyzeHttpStatusCode(request_.StatusCode()));
    }
    return;
  }
  if (r.cancelled) {
    FailRequest(std::string(kCancelled), FileDownloaderStatusCode::WebRequestCanceled);
    return;
  }
  bool handedOver = false;
  {
    std::lock_guard lock(mutex_);
    if (!completed_.load()) {
      transferred_ = r;
      handedOver = true;
    }
  }
  if (!handedOver) {
    // Ended meanwhile (a time-out): the file is nobody's.
    std::error_code ec;
    fs::remove(partPath(), ec);
    return;
  }
  wake_.notify_all();
}

void FileDownloadRequest::Commit(const WebResult& r) {
  const fs::path part(partPath());
  std::error_code ec;
  if (r.response.statusCode == 204 || r.response.bodyBytes == 0) {
    // Nothing to keep: an empty answer stored as the file would count as an up-to-date copy.
    fs::remove(part, ec);
    FailRequest(Substitute(kNoContentFormat, std::to_string(r.response.statusCode)),
                FileDownloaderStatusCode::ServerError);
    return;
  }
  std::string problem;
  if (!FlushToDisk(part, false)) {
    const int err = errno;
    problem = "Cannot flush " + part.string() + ": " + std::strerror(err);
    if (IsDiskFull(err)) {
      fs::remove(part, ec);
      FailRequest(std::string(kNoSpace), FileDownloaderStatusCode::NoSpaceOnDisk);
      return;
    }
  } else {
    problem = commitStep_ ? commitStep_(part, r) : RenameIntoPlace(part, fs::path(destinationPath_));
  }
  if (!problem.empty()) {
    fs::remove(part, ec);
    FailRequest(Substitute(kIoErrorFormat, problem), FileDownloaderStatusCode::FileSaveFailed);
    return;
  }
  Succeed();
}

void FileDownloadRequest::Succeed() {
  {
    std::lock_guard lock(mutex_);
    if (completed_.load()) return;
    statusCode_ = FileDownloaderStatusCode::Success;
    completed_.store(true);
  }
  wake_.notify_all();
  ExecuteEvent([](FileDownloadRequest& r) {
    r.Succeded.Invoke();
    r.Executed.Invoke();
  });
}

void FileDownloadRequest::FailRequest(std::string errorMessage, std::int32_t statusCode) {
  {
    // The watcher and the client may both end a request; only the first outcome counts.
    std::lock_guard lock(mutex_);
    if (completed_.load()) return;
    error_ = std::move(errorMessage);
    statusCode_ = statusCode == FileDownloaderStatusCode::Success ? FileDownloaderStatusCode::UnknownError : statusCode;
    completed_.store(true);
  }
  wake_.notify_all();
  RemoveCreatedFolders();
  ExecuteEvent([](FileDownloadRequest& r) {
    r.Failed.Invoke();
    r.Executed.Invoke();
  });
}

void FileDownloadRequest::RemoveCreatedFolders() {
  // Deepest first; a folder that holds anything (another download, or a part file not yet removed) stays.
  std::error_code ec;
  for (const auto& folder : createdFolders_)
    if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec) || !fs::remove(folder, ec)) break;
}

void FileDownloadRequest::ExecuteEvent(std::function<void(FileDownloadRequest&)> raise) {
  if (DispatchEventsInMainThread) {
    Utility::ThreadUtility::ExecuteOnMainThread([self = shared_from_this(), raise = std::move(raise)] { raise(*self); });
  } else {
    raise(*this);
  }
}

}  // namespace Norvel::Web
