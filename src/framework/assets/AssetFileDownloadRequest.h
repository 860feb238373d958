// One download into the asset cache: the transfer writes to P + ".part"; once it is complete the file is
// flushed and renamed to P + the extension of its MIME type, and then the meta file P + ".meta" is written
// (flushed too), both on the download's worker thread. The meta file comes last: a run killed in between leaves an
// item that is not up to date and is downloaded again, never a new version claimed for old bytes.
// Exactly one of the two handlers is called, once, on the main thread, with the request itself.
#pragma once

#include "framework/assets/FileDownloadRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Norvel::Assets {

// What callers of the assets service see of a cache download.
class IAssetFileDownloadRequest {
 public:
  virtual ~IAssetFileDownloadRequest() = default;
  virtual bool IsDone() const = 0;
  virtual bool IsSuccessful() const = 0;
  virtual std::int32_t StatusCode() const = 0;  // an AssetsRequestStatusCode, set when done
  virtual std::string Error() const = 0;        // the transfer's error text
  virtual std::string DestinationPath() const = 0;  // absolute path of the cached file
  virtual const std::string& FileUrl() const = 0;
  virtual const std::string& DownloadedFileLocation() const = 0;  // P + extension after success
  virtual void CancelDownload() = 0;
};

using AssetDownloadCallback = std::function<void(const std::shared_ptr<IAssetFileDownloadRequest>&)>;
using ProgressCallback = std::function<void(float)>;

// Limits of one transfer beyond the stall time-out; 0 keeps the HTTP client's defaults.
struct TransferLimits {
  int timeLimitMs = 0;         // overall duration
  std::int64_t maxBytes = 0;   // size of the body
};

class AssetFileDownloadRequest final : public IAssetFileDownloadRequest,
                                       public std::enable_shared_from_this<AssetFileDownloadRequest> {
 public:
  static constexpr std::string_view kAlreadyFinalized = "The download process has already been finalized.";
  static constexpr std::string_view kAlreadyStarted = "The download process has already been started";

  // `relativeSavePath` is the extension-less cache path P in the persistent data folder.
  static std::shared_ptr<AssetFileDownloadRequest> Create(std::string url, std::string relativeSavePath,
                                                          std::uint32_t version, int timeoutMs,
                                                          TransferLimits limits = {});

  void StartDownload() { StartDownload(nullptr, nullptr, nullptr); }
  void StartDownload(ProgressCallback downloadProgressChangedTo, AssetDownloadCallback downloadSucceeded,
                     AssetDownloadCallback downloadFailed);
  void CancelDownload() override;
  // Ends the request without (more) transfer; StatusCode comes from the transfer's code.
  void Finalize(bool success);
  // The same with an explicit assets status code.
  void Finalize(bool success, std::int32_t statusCode, std::string error = {});

  bool IsDone() const override { return isDone_; }
  bool IsSuccessful() const override { return isSuccessful_; }
  std::int32_t StatusCode() const override { return statusCode_; }
  std::string Error() const override;
  std::string DestinationPath() const override;
  const std::string& FileUrl() const override { return url_; }
  const std::string& DownloadedFileLocation() const override { return downloadedFileLocation_; }
  const std::string& relativeSavePath() const { return relativeSavePath_; }
  std::uint32_t version() const { return version_; }
  Web::FileDownloadRequest& fileDownloadRequest() { return *fileDownloadRequest_; }

 private:
  AssetFileDownloadRequest(std::string url, std::string relativeSavePath, std::uint32_t version, int timeoutMs,
                           TransferLimits limits);
  // On the download's worker thread: moves the part file into place and writes the meta file.
  std::string Commit(const std::filesystem::path& partFile, const Web::WebResult& result);
  void OnTransferSucceeded();
  void OnTransferFailed();
  void Release();  // drops the handlers (they hold this request alive while it runs)

  std::string url_;
  std::string relativeSavePath_;
  std::uint32_t version_;
  std::shared_ptr<Web::FileDownloadRequest> fileDownloadRequest_;
  bool isDone_ = false;
  bool isSuccessful_ = false;
  std::int32_t statusCode_ = 0;
  std::string errorOverride_;
  std::string downloadedFileLocation_;
  bool downloadStarted_ = false;
  AssetDownloadCallback successCallback_;
  AssetDownloadCallback failureCallback_;
  std::string committedExtension_;  // written by Commit before Succeded is posted to the main thread
};

}  // namespace Norvel::Assets
