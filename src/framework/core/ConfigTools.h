// Loading the framework configuration and its stored patch.
//
// The text is "Core/config.json" from the read-only StreamingAssets folder (when enabled and present),
// else the resource "Core/config". A patch stored with ApplyPatch(text, permanent = true) is applied at
// the next load only while the base text is unchanged (its MD5 is kept in the setting
// "Core_PatchedConfigHash"); otherwise the stored patch is dropped.
#pragma once

#include <string>
#include <string_view>

namespace Norvel {

class Config;

class ConfigTools {
 public:
  static constexpr std::string_view kStreamingAssetsFile = "Core/config.json";
  static constexpr std::string_view kResourcePath = "Core/config";
  static constexpr std::string_view kPatchFileName = "lastPatch.json";
  static constexpr std::string_view kCounterPatchFileName = "lastCounterPatch.json";
  static constexpr std::string_view kPatchedConfigHashKey = "Core_PatchedConfigHash";
  static constexpr std::string_view kLastPatchIdKey = "Core_LastPatchId";

  // The process's configuration; read once unless `forceReload`. A reload updates the same object, so
  // nodes already handed out follow it.
  static Config& LoadConfig(bool forceReload = false);
  static bool IsLoaded();

  // Merges `patchText` into the configuration (nodes whose part changed announce it). With `permanent`
  // the patch is stored ("lastPatch.json" plus "lastCounterPatch.json", the patch that undoes it) for the
  // next starts. The patch id is the text's "patchId" member when present, else its MD5.
  static bool ApplyPatch(std::string_view patchText, bool permanent,
                         std::string_view sourceName = "config patch");
  // Undoes the stored patch in the running configuration and forgets it.
  static bool RevertStoredPatch();

  // The MD5 of the base text of the current configuration (empty before loading or without a file).
  static std::string CurrentConfigHash();
  // Where the base text came from ("<data>/StreamingAssets/Core/config.json", "resource Core/config").
  static std::string CurrentConfigSource();

  // Whether the StreamingAssets file is looked for (default true); the resource is the fallback.
  static void SetUseStreamingAssets(bool use);
  // Forgets the loaded state so the next LoadConfig reads again (tests).
  static void ResetForTests();
};

}  // namespace Norvel
