#include "framework/assets/AssetFileDownloadRequest.h"

#include "framework/assets/AssetsRequestStatusCode.h"
#include "framework/assets/AssetsUtility.h"
#include "framework/assets/Cache.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"

namespace Norvel::Assets {
using Utility::FileUtility;
using Utility::TargetDirectory;

std::shared_ptr<AssetFileDownloadRequest> AssetFileDownloadRequest::Create(std::string url,
                                                                           std::string relativeSavePath,
                                                                           std::uint32_t version, int timeoutMs) {
  return std::shared_ptr<AssetFileDownloadRequest>(
      new AssetFileDownloadRequest(std::move(url), std::move(relativeSavePath), version, timeoutMs));
}

AssetFileDownloadRequest::AssetFileDownloadRequest(std::string url, std::string relativeSavePath,
                                                   std::uint32_t version, int timeoutMs)
    : url_(std::move(url)), relativeSavePath_(std::move(relativeSavePath)), version_(version) {
  fileDownloadRequest_ =
      Web::FileDownloadRequest::Create(url_, relativeSavePath_, TargetDirectory::PersistentDataPath, timeoutMs);
  fileDownloadRequest_->DispatchEventsInMainThread = true;
  fileDownloadRequest_->OverwriteIfExists = true;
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
  const std::string p = relativeSavePath_;
  const std::optional<std::string> mimeType = fileDownloadRequest_->ResponseHeader("Content-Type");
  const std::string extension(AssetsUtility::GetExtensionForMimeType(mimeType));
  bool metaWritten = false;
  try {
    metaWritten = Cache::CreateFileMeta(p, version_, mimeType, extension);
  } catch (const InvalidOperationException&) {
    metaWritten = false;
  }
  if (!metaWritten) {
    Log::ErrorFormat("Could not create meta file for asset '{0}' in version '{1}'. The file might be corrupted.", p,
                     version_);
    Finalize(false);
    if (statusCode_ == AssetsRequestStatusCode::Success) statusCode_ = AssetsRequestStatusCode::ResourceSaveFailed;
    if (auto failure = std::move(failureCallback_)) failure(self);
    Release();
    return;
  }
  if (!extension.empty()) {
    const std::string target = p + extension;
    // An older copy under the final name would otherwise be served as this new version.
    if (FileUtility::FileExists(target)) FileUtility::DeleteFile(target);
    FileUtility::MoveFile(p, target);
  }
  relativeSavePath_ = p + extension;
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
