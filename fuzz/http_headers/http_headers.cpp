// Fuzzes the HTTP header handling as the transfer loop sees it: the input, split at line feeds, is the
// status lines and header lines curl hands over one by one (redirects and 100 Continue included). The
// gathered headers are then used as a download uses them: the Content-Type picks the cached file's
// extension and goes into its meta file, which must read back to the same record.
#include "framework/assets/AssetMetadata.h"
#include "framework/assets/AssetsUtility.h"
#include "platform/http/HttpTransferLoop.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Norvel;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  Web::WebResponse response;
  bool sawStatusLine = false;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = end == std::string_view::npos ? rest : rest.substr(0, end + 1);
    Web::detail::ReadHeaderLine(line, response, sawStatusLine);
    rest.remove_prefix(line.size());
  }
  for (const auto& [name, value] : response.headers) {
    if (name.empty() || name.find_first_of(": \t\r\n") != std::string::npos) __builtin_trap();
    if (name.front() == ' ' || name.back() == ' ' ||
        (!value.empty() && (value.front() == ' ' || value.back() == ' ')))
      __builtin_trap();
    if (!response.GetHeader(name)) __builtin_trap();
  }
  const auto mimeType = response.GetHeader("Content-Type");
  const std::string extension(Assets::AssetsUtility::GetExtensionForMimeType(mimeType));
  Assets::AssetMetadata meta{7, mimeType, extension};
  auto back = Assets::AssetMetadata::FromJson(meta.ToJson());
  if (!back || back->fileVersion != 7 || back->fileExtension != extension) __builtin_trap();
  if (mimeType.has_value() != back->mimeType.has_value()) __builtin_trap();
  return 0;
}
