// Fuzzes what the desktop web views read from outside: the display content of a show call (a JSON object
// naming the content file) and the text of their options (--ad-views). Input up to the first NUL byte is
// the display content, the rest the options.
#include "platform/standins/crosspromo/WebViewStandIns.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::standins::WebViewStandIns;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string content = input.substr(0, nul);
  const std::string options = nul == std::string::npos ? input : input.substr(nul + 1);

  const std::string path = WebViewStandIns::ContentPath(content);
  // A path read out of the content is written back into the same form unchanged.
  if (!path.empty()) {
    const std::string again = nlohmann::json{{"$asset_path_0$", path}}.dump();
    if (WebViewStandIns::ContentPath(again) != path) __builtin_trap();
  }

  platform::standins::WebViewStandInOptions parsed;
  std::string error;
  const bool ok = WebViewStandIns::ParseOptions(options, parsed, error);
  if (ok != error.empty()) __builtin_trap();
  if (ok && (!(parsed.closeAfterSeconds < 1e6) || !(parsed.rewardAfterSeconds < 1e6) ||
             !(parsed.clickAfterSeconds < 1e6) || !(parsed.shownAfterSeconds < 1e6)))
    __builtin_trap();
  for (const auto& app : parsed.installedApps)
    if (app.empty() || app.find(',') != std::string::npos) __builtin_trap();
  return 0;
}
