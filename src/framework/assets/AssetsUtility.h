// Path rules of the asset cache. Every path here is relative to the persistent data folder and uses '/'.
//   configured resources:  "AssetBundles/<resource>[/<variant>]"
//   files known by URL:    "Temp/<name>_<hash>" (+ the extension the server's MIME type gives)
#pragma once

#include "framework/assets/AssetMetadata.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Norvel::Assets {

class AssetsUtility {
 public:
  static constexpr std::string_view ResourcesRelativePath = "AssetBundles";
  static constexpr std::string_view TemporaryFilesRelativePath = "Temp";
  static constexpr std::string_view kEmptyServerUrl = "Server url cannot be empty.";
  static constexpr std::size_t kMaxUrlNameLength = 64;

  // base without trailing '/' + '/' + relative without leading '/'. An empty base is an argument error
  // (through the framework's exception policy; the result is then empty).
  static std::string CombineUri(std::string_view baseUri, std::string_view relativeUri);
  // "AssetBundles/" + relativePath without leading '/'.
  static std::string GetFilePathInCache(std::string_view relativePath);
  // The cache path of a configured resource's variant (an empty variant identifier is the default variant).
  static std::string GetVariantCachePath(std::string_view resourceIdentifier, std::string_view variantIdentifier);

  // The extension-less cache path P of a URL: "Temp/" + name + "_" + |hash|.
  static std::string GetTemporaryCacheBasePath(std::string_view url);
  // P + the extension its meta file records, with that meta file in `metadata`; P and no metadata when the
  // meta file is missing or unreadable.
  static std::string GetTemporaryCachePathForUrl(std::string_view url, std::optional<AssetMetadata>& metadata);

  // The name part a URL gives its file: the last segment cut before its last '.', reduced to a safe file
  // name: only letters, digits, '-', '_' and '.' (others become '_'), no leading dots, at most
  // kMaxUrlNameLength characters, "file" when nothing is left. Nothing a server sends can climb out of
  // the cache folder through it.
  static std::string GetUrlFileName(std::string_view url);
  // 32-bit hash of the text's UTF-16 code units (stops at a unit of value 0); stable across runs, so the
  // same URL always finds the same file. "" -> 371857150, "abc" -> 1099313834.
  static std::int32_t GetStableHashCode(std::string_view utf8Text);

  // "Content-Type" -> extension, exact comparison of the whole value; empty for anything else or none.
  static std::string_view GetExtensionForMimeType(const std::optional<std::string>& mimeType);

  // A relative path that stays inside its root: not empty, not absolute, no "." or ".." segment, no
  // backslash or NUL, no empty segment.
  static bool IsSafeRelativePath(std::string_view path);
};

}  // namespace Norvel::Assets
