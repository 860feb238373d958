// The request record the assets service hands to its callers: where a download or load stands, and how
// it ended. Texture and bundle requests derive from it (TextureRequest.h, BundleRequest.h). Main thread.
#pragma once

#include "framework/assets/AssetFileDownloadRequest.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Norvel::Assets {

enum class AssetRequestState { Idle = 0, Downloading = 1, Loading = 2 };

class AssetRequest : public std::enable_shared_from_this<AssetRequest> {
 public:
  static constexpr std::string_view kTypeName = "Norvel.Assets.AssetRequest";
  static constexpr std::string_view kUnknownError = "Unknown texture request error.";
  static constexpr std::string_view kClientClosed = "Client closed the request.";

  AssetRequest() = default;
  virtual ~AssetRequest() = default;
  AssetRequest(const AssetRequest&) = delete;
  AssetRequest& operator=(const AssetRequest&) = delete;

  std::shared_ptr<IAssetFileDownloadRequest> FileDownloadRequest;  // the cache download, while there is one
  AssetRequestState State = AssetRequestState::Idle;
  bool IsDone = false;
  bool IsSuccessful = false;
  std::string Error;
  std::int32_t StatusCode = 0;

  float Progress() const { return progress_; }
  virtual void SetProgress(float value) { progress_ = value; }

  // Ends the request and logs the outcome; a failure without an error text becomes UnknownError.
  virtual void Finish(bool success);
  // Stops a running download: ClientClosedRequest (499). Outside Downloading it only warns.
  virtual void CancelDownload();

  // Full name of the request's type, for messages.
  virtual std::string_view TypeFullName() const { return kTypeName; }

 private:
  float progress_ = 0.f;
};

}  // namespace Norvel::Assets
