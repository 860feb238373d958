/*
 * Brings an asset request to its end, either with an outcome or by cancelling its download. Both
 * paths set the result first, then progress, IsDone and the Idle state, so an overridden
 * SetProgress runs while IsDone has not yet been set by this call.
 */
#include "framework/assets/AssetRequest.h"

#include "framework/assets/AssetsRequestStatusCode.h"
#include "framework/core/Log.h"

namespace Norvel::Assets {

void AssetRequest::Finish(bool success) {
  if (success) {
    IsSuccessful = true;
    Log::Info("Asset request has been completed.");
  } else {
    IsSuccessful = false;
    // A caller reporting a failure sets Error, and StatusCode with it, beforehand; only an empty
    // Error has both replaced here.
    if (Error.empty()) {
      Error = std::string(kUnknownError);
      StatusCode = AssetsRequestStatusCode::UnknownError;
      Log::Error("Asset request finished with an unknown error.");
    } else {
      Log::ErrorFormat("Asset request finished with an error: \"{0}\".", Error);
    }
  }
  SetProgress(1.f);
  IsDone = true;
  State = AssetRequestState::Idle;
}

void AssetRequest::CancelDownload() {
  if (State != AssetRequestState::Downloading) {
    Log::Warning("Cannot cancel request which is currently not downloading file.");
    return;
  }
  if (FileDownloadRequest) FileDownloadRequest->CancelDownload();
  IsSuccessful = false;
  Error = std::string(kClientClosed);
  StatusCode = AssetsRequestStatusCode::ClientClosedRequest;
  SetProgress(1.f);
  IsDone = true;
  State = AssetRequestState::Idle;
}

}  // namespace Norvel::Assets
