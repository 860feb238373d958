// Status codes of the file downloader (FileDownloadRequest) and their texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace Norvel::Web {

struct FileDownloaderStatusCode {
  static constexpr std::int32_t Success = 0;
  static constexpr std::int32_t UnknownError = 1;
  static constexpr std::int32_t Timeout = 2;
  static constexpr std::int32_t FileSaveFailed = 100;
  static constexpr std::int32_t NoSpaceOnDisk = 101;
  static constexpr std::int32_t FileAlreadyExist = 102;
  static constexpr std::int32_t BadWebRequest = 400;
  static constexpr std::int32_t WebRequestCanceled = 401;
  static constexpr std::int32_t ServerError = 500;

  // The text of a code; empty for any other value.
  static std::string_view GetMessage(std::int32_t code);
  // An HTTP status as a downloader code: below 200 -> 400, 2xx -> 0, 300-499 -> 400, 5xx -> 500, above -> 400.
  static std::int32_t AnalyzeHttpStatusCode(long httpStatus);
};

}  // namespace Norvel::Web
