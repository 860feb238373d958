/*
 * Tells a bundle request's listeners about progress and its end, after the base class has updated
 * the request.
 */
#include "framework/assets/BundleRequest.h"

namespace Norvel::Assets {

void BundleRequest::SetProgress(float value) {
  AssetRequest::SetProgress(value);
  ProgressUpdated.Invoke(*this);
}

void BundleRequest::Finish(bool success) {
  AssetRequest::Finish(success);
  Finished.Invoke(*this);
}

void BundleRequest::CancelDownload() {
  // Read first, because the base call may change State.
  const bool downloading = State == AssetRequestState::Downloading;
  AssetRequest::CancelDownload();
  if (downloading) Finished.Invoke(*this);
}

}  // namespace Norvel::Assets
