// Fuzzes the cache's meta-file reader: any bytes are refused or read, and what is read writes back and
// reads again to the same record.
#include "framework/assets/AssetMetadata.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Norvel::Assets::AssetMetadata;
  std::string why;
  auto m = AssetMetadata::FromJson(std::string_view(reinterpret_cast<const char*>(data), size), &why);
  if (!m) {
    if (why.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  if (!AssetMetadata::IsSafeExtension(m->fileExtension)) __builtin_trap();
  auto again = AssetMetadata::FromJson(m->ToJson());
  if (!again || !(*again == *m)) __builtin_trap();
  return 0;
}
