/*
 * Maps downloader codes to fixed English texts and HTTP statuses to downloader codes, keeping no
 * state between calls.
 */
#include "framework/assets/FileDownloaderStatusCode.h"

namespace Norvel::Web {

std::string_view FileDownloaderStatusCode::GetMessage(std::int32_t code) {
  switch (code) {
    case Success: return "File has been successfully downloaded.";
    case UnknownError: return "Unknown file downloading error.";
    case Timeout: return "Request timed out.";
    case FileSaveFailed: return "Unknown error while saving file on disk.";
    case NoSpaceOnDisk: return "Not enough space on disk to save file.";
    case FileAlreadyExist:
      return "Destination target file exists. Set OverwriteIfExists to true, if you want to enable file overwrites";
    case BadWebRequest: return "Invalid web request.";
    case WebRequestCanceled: return "Web request has been cancelled.";
    case ServerError: return "Unknown server error.";
    // This view's data() is null, so check empty() before passing it on as a C string.
    default: return {};
  }
}

std::int32_t FileDownloaderStatusCode::AnalyzeHttpStatusCode(long httpStatus) {
  if (httpStatus < 200) return BadWebRequest;
  // A transfer that failed after a 200 status gets Success here; FailRequest then stores
  // UnknownError instead.
  if (httpStatus < 300) return Success;
  // Earlier returns leave 300 to 499 here, so 302 and 404 both give 400.
  if (httpStatus < 500) return BadWebRequest;
  if (httpStatus < 600) return ServerError;
  return BadWebRequest;
}

}  // namespace Norvel::Web
