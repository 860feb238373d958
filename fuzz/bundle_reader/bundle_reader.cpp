// Fuzzes the asset bundle reader (libzip and the bundle.json manifest) with any bytes as a downloaded
// bundle: it loads or refuses with a reason, never unpacks more than its limit, and a loaded bundle
// serves every asset it lists.
#include "../FuzzFiles.h"
#include "framework/assets/AssetBundle.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Norvel::Assets::AssetBundle;
  static const std::filesystem::path file = [] {
    // Small enough that a zip bomb is stopped quickly, large enough for real bundles of the corpus.
    AssetBundle::SetMaxUnpackedBytes(16u << 20);
    return fuzz_files::Scratch() / "fuzz.bundle";
  }();
  fuzz_files::Write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  std::string error;
  auto bundle = AssetBundle::LoadFromFile(file, &error);
  if (!bundle) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  std::uint64_t total = 0;
  for (const auto& name : bundle->GetAllAssetNames()) {
    auto bytes = bundle->LoadAssetBytes(name);
    if (!bytes) __builtin_trap();
    total += bytes->size();
  }
  if (total > AssetBundle::MaxUnpackedBytes()) __builtin_trap();
  if (AssetBundle::GetLoaded(bundle->name()) != bundle) __builtin_trap();
  bundle->Unload();
  if (AssetBundle::GetLoaded(bundle->name())) __builtin_trap();
  return 0;
}
