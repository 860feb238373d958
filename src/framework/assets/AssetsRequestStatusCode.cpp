/*
 * Translates file downloader codes into assets codes with one stateless switch. Two different
 * causes, a failed save and a file that already exists, both come out as ResourceSaveFailed, so a
 * caller cannot tell them apart by the code.
 */
#include "framework/assets/AssetsRequestStatusCode.h"

#include "framework/assets/FileDownloaderStatusCode.h"

namespace Norvel::Assets {

std::int32_t AssetsRequestStatusCode::AnalyzeFileDownloaderStatusCode(std::int32_t code) {
  using D = Web::FileDownloaderStatusCode;
  switch (code) {
    case D::Success: return Success;
    case D::UnknownError: return UnknownError;
    case D::Timeout: return Timeout;
    case D::FileSaveFailed: return ResourceSaveFailed;
    case D::NoSpaceOnDisk: return NoSpaceOnDisk;
    case D::FileAlreadyExist: return ResourceSaveFailed;
    case D::BadWebRequest: return BadWebRequest;
    case D::WebRequestCanceled: return WebRequestCanceled;
    case D::ServerError: return ServerError;
    default: return UnknownError;
  }
}

}  // namespace Norvel::Assets
