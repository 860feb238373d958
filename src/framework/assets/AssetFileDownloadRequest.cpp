#include "framework/assets/AssetFileDownloadRequest.h"

#include "framework/assets/AssetsRequestStatusCode.h"
#include "framework/assets/AssetsUtility.h"
#include "framework/assets/Cache.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"

#include "engine/core/Json.h"

#include <filesystem>
#include <system_error>

namespace Norvel::Assets {
using Utility::FileUtility;
using Utility::TargetDirectory;

std::shared_ptr<AssetFileDownloadRequest> AssetFileDownloadRequest::Create(std::string url,
                                                                           std::string relativeSavePath,
                                                                           std::uint32_t version, int timeoutMs,
                                                                           TransferLimits limits) {
  auto r = std::shared_ptr<AssetFileDownloadRequest>(
      new AssetFileDownloadRequest(std::move(url), std::move(relativeSavePath), version, timeoutMs, limits));
  std::weak_ptr<AssetFileDownloadRequest> weak = r;
  r->fileDownloadRequest_->SetCommitStep([weak](const std::filesystem::path& part, const Web::WebResult& result) {
    auto self = weak.lock();
    return self ? self->Commit(part, result) : std::string("the download request is gone");
  });
  return r;
}

AssetFileDownloadRequest::AssetFileDownloadRequest(std::string url, std::string relativeSavePath,
                                                   std::uint32_t version, int timeoutMs, TransferLimits limits)
    : url_(std::move(url)), relativeSavePath_(std::move(relativeSavePath)), version_(version) {
  // An unsafe path never reaches the downloader (StartDownload refuses it); give it a harmless name.
  const bool safe = AssetsUtility::IsSafeRelativePath(relativeSavePath_);
  fileDownloadRequest_ = Web::FileDownloadRequest::Create(url_, safe ? relativeSavePath_ : "refused",
                                                          TargetDirectory::PersistentDataPath, timeoutMs);
  fileDownloadRequest_->DispatchEventsInMainThread = true;
  fileDownloadRequest_->OverwriteIfExists = true;
  if (limits.timeLimitMs > 0) fileDownloadRequest_->SetTransferTimeLimit(limits.timeLimitMs);
  if (limits.maxBytes > 0) fileDownloadRequest_->SetMaxBytes(limits.maxBytes);
}

std::string AssetFileDownloadRequest::Commit(const std::filesystem::path& partFile, const Web::WebResult& result) {
  namespace fs = std::filesystem;
  const std::string p = relativeSavePath_;  // not changed while the transfer runs
  const std::optional<std::string> mimeType = result.response.GetHeader("Content-Type");
  const std::string extension(AssetsUtility::GetExtensionForMimeType(mimeType));
  const fs::path base = FileUtility::GetGlobalPathToFile(p, TargetDirectory::PersistentDataPath);
  fs::path data = base;
  data += extension;
  std::error_code ec;
  // What the old meta file points at goes when the new file takes another name.
  std::optional<AssetMetadata> old = Cache::LoadFileMeta(p + std::string(Cache::MetaExtension));
  fs::rename(partFile, data, ec);  // replaces an older copy under the same name
  if (ec) return "Cannot move " + partFile.string() + " to " + data.string() + ": " + ec.message();
  AssetMetadata m;
  m.fileVersion = version_;
  m.mimeType = mimeType;
  m.fileExtension = extension;
  fs::path meta = base;
  meta += Cache::MetaExtension;
  std::string error;
  // Flushes the meta file before its rename and the folder after it: the data file's rename goes with it.
  if (!engine::json::WriteFileAtomically(meta, m.ToJson(), error)) {
    Log::ErrorFormat("Could not create meta file for asset '{0}' in version '{1}'. The file might be corrupted.", p,
                     version_);
    fs::remove(data, ec);
    return error;
  }
  if (old && old->fileExtension != extension) {
    fs::path stale = base;
    stale += old->fileExtension;
    fs::remove(stale, ec);
  }
  committedExtension_ = extension;
  return {};
}

std::string AssetFileDownloadRequest::Error() const {
  return errorOverride_.empty() ? fileDownloadRequest_->Error() : errorOverride_;
}

std::string AssetFileDownloadRequest::DestinationPath() const {
  return FileUtility::GetGlobalPathToFile(relativeSavePath_, TargetDirectory::PersistentDataPath).string();
}

void AssetFileDownloadRequest::StartDownload(ProgressCallback progress, AssetDownloadCallback succeeded,
                                             AssetDownloadCallback failed) {
  if (isDone_) {
    Log::Error(kAlreadyFinalized);
    return;
  }
  if (downloadStarted_) {
    Log::Error(kAlreadyStarted);
    return;
  }
  downloadStarted_ = true;
  successCallback_ = std::move(succeeded);
  failureCallback_ = std::move(failed);
  if (!AssetsUtility::IsSafeRelativePath(relativeSavePath_)) {
    // A configured path that climbs out of the cache: never hand it to the downloader.
    Finalize(false, AssetsRequestStatusCode::BadWebRequest,
             "The cache path \"" + relativeSavePath_ + "\" leaves the cache folder. Fix the resource configuration.");
    Log::Error(errorOverride_);
    if (auto failure = std::move(failureCallback_)) failure(shared_from_this());
    Release();
    return;
  }
  auto& transfer = *fileDownloadRequest_;
  if (progress) transfer.DownloadProgressChangedTo.Add(std::move(progress));
  auto self = shared_from_this();
  transfer.Succeded.Add([self] { self->OnTransferSucceeded(); });
  transfer.Failed.Add([self] { self->OnTransferFailed(); });
  transfer.StartDownload();
}

void AssetFileDownloadRequest::CancelDownload() { fileDownloadRequest_->CancelDownload(); }

void AssetFileDownloadRequest::Finalize(bool success) {
  Finalize(success, AssetsRequestStatusCode::AnalyzeFileDownloaderStatusCode(fileDownloadRequest_->StatusCode()));
}

void AssetFileDownloadRequest::Finalize(bool success, std::int32_t statusCode, std::string error) {
  isDone_ = true;
  isSuccessful_ = success;
  statusCode_ = statusCode;
  // A file reported as already cached is where the request points.
  if (success && downloadedFileLocation_.empty()) downloadedFileLocation_ = relativeSavePath_;
  if (!error.empty()) errorOverride_ = std::move(error);
}

void AssetFileDownloadRequest::OnTransferSucceeded() {
  auto self = shared_from_this();
  // Commit has put the data file and its meta file in place on the transfer thread.
  relativeSavePath_ += committedExtension_;
  downloadedFileLocation_ = relativeSavePath_;
  Finalize(true);
  if (auto success = std::move(successCallback_)) success(self);
  Release();
}

void AssetFileDownloadRequest::OnTransferFailed() {
  auto self = shared_from_this();
  // A failed re-download ends the cached item: the partial file, its meta file and an older data file that
  // carries the meta file's extension.
  const std::string p = relativeSavePath_;
  auto meta = Cache::LoadFileMeta(p + std::string(Cache::MetaExtension));
  Cache::DeleteFile(p, true);
  if (meta && !meta->fileExtension.empty()) Cache::DeleteFile(p + meta->fileExtension, true);
  Finalize(false);
  if (auto failure = std::move(failureCallback_)) failure(self);
  Release();
}

void AssetFileDownloadRequest::Release() {
  successCallback_ = nullptr;
  failureCallback_ = nullptr;
  auto& transfer = *fileDownloadRequest_;
  transfer.Succeded.Clear();
  transfer.Failed.Clear();
  transfer.DownloadProgressChangedTo.Clear();
}

}  // namespace Norvel::Assets
