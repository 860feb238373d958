// Status codes the assets service reports to its callers.
#pragma once

#include <cstdint>

namespace Norvel::Assets {

struct AssetsRequestStatusCode {
  static constexpr std::int32_t Success = 0;
  static constexpr std::int32_t UnknownError = 1;
  static constexpr std::int32_t Timeout = 2;  // the transfer passed its stall time-out or its overall limit
  static constexpr std::int32_t ResourceSaveFailed = 100;
  static constexpr std::int32_t NoSpaceOnDisk = 101;
  static constexpr std::int32_t ResourceLoadFailed = 200;
  static constexpr std::int32_t BadWebRequest = 400;
  static constexpr std::int32_t WebRequestCanceled = 401;
  static constexpr std::int32_t AlreadyDownloading = 402;
  static constexpr std::int32_t ClientClosedRequest = 499;
  static constexpr std::int32_t ServerError = 500;

  // A file downloader code as an assets code; unknown ones become UnknownError. A time-out stays a
  // time-out, so that callers can tell it from other failures (a slow network is worth another try).
  static std::int32_t AnalyzeFileDownloaderStatusCode(std::int32_t downloaderCode);
};

}  // namespace Norvel::Assets
