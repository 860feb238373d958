/*
 * Each override runs the base request's step first and then raises the event, so handlers get the
 * request after the base has acted.
 */
#include "framework/assets/TextureRequest.h"

#include "engine/render/Texture2D.h"

namespace Norvel::Assets {

void TextureRequest::SetProgress(float value) {
  AssetRequest::SetProgress(value);
  ProgressUpdated.Invoke(*this);
}

void TextureRequest::Finish(bool success) {
  AssetRequest::Finish(success);
  Finished.Invoke(*this);
}

void TextureRequest::CancelDownload() {
  // Read before the base call, which may change State.
  const bool downloading = State == AssetRequestState::Downloading;
  AssetRequest::CancelDownload();
  if (downloading) Finished.Invoke(*this);
}

}  // namespace Norvel::Assets
