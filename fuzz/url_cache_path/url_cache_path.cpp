// Fuzzes the URL-to-cache-path rule: whatever a server or a waterfall sends as a URL, its cache path stays
// a plain file name inside "Temp".
#include "framework/assets/AssetsUtility.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Norvel::Assets::AssetsUtility;
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string p = AssetsUtility::GetTemporaryCacheBasePath(url);
  if (p.rfind("Temp/", 0) != 0 || p.find('/', 5) != std::string::npos) __builtin_trap();
  if (!AssetsUtility::IsSafeRelativePath(p)) __builtin_trap();
  if (AssetsUtility::GetUrlFileName(url).size() > AssetsUtility::kMaxUrlNameLength) __builtin_trap();
  return 0;
}
