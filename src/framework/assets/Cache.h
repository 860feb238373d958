// The on-disk asset cache under the persistent data folder. A cached item with extension-less path P is
// its data file P + extension and its meta file P + ".meta"; it counts as cached only when both exist.
// Main thread only (no locks); every path is relative to the persistent data folder and uses '/', and a
// path that is absolute or has "." or ".." segments is refused (logged; nothing is read, written or deleted).
#pragma once

#include "framework/assets/AssetMetadata.h"
#include "framework/assets/FileUtility.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel {

class FileNotFoundException : public std::runtime_error {
 public:
  explicit FileNotFoundException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Norvel

namespace Norvel::Assets {

class Cache {
 public:
  using TargetDirectory = Utility::TargetDirectory;
  static constexpr std::string_view MetaExtension = ".meta";

  // Writes {version, mimeType, extension} to relativePath + ".meta". The data file must exist; otherwise
  // this is an invalid-operation error (exception policy) and false is returned.
  static bool CreateFileMeta(std::string_view relativePath, std::uint32_t version,
                             const std::optional<std::string>& mimeType, std::string_view fileExtension);
  // The meta file's content; none when it is missing or unreadable (an unreadable one is reported).
  static std::optional<AssetMetadata> LoadFileMeta(std::string_view fileMetaPath,
                                                   TargetDirectory target = TargetDirectory::PersistentDataPath);
  static bool SaveFileMeta(const AssetMetadata& metadata, std::string_view fileMetaPath,
                           TargetDirectory target = TargetDirectory::PersistentDataPath);

  // The file and its meta file both exist.
  static bool ContainsFile(std::string_view relativePath, TargetDirectory target = TargetDirectory::PersistentDataPath);
  // The stored version; a path ContainsFile denies (or an unreadable meta file) is a file-not-found error
  // (exception policy) and gives 0.
  static std::uint32_t GetFileVersion(std::string_view relativePath,
                                      TargetDirectory target = TargetDirectory::PersistentDataPath);
  static bool IsCachedVersionUpToDate(std::string_view relativePath, std::uint32_t requiredVersion);

  // The cached file of a URL: none when it is not cached (no meta file or no data file); otherwise its path,
  // with `isUpToDate` telling whether the stored version is at least `version`.
  static std::optional<std::string> GetCachedFilePathForUrl(std::string_view remoteUrl, std::uint32_t version,
                                                            bool& isUpToDate);

  // Deletes relativePath's meta file (or the one named after the path without its extension) and the data
  // file; then, when asked, the folders above it that are left empty.
  static void DeleteFile(std::string_view relativePath, bool deleteEmptyParentDirectories);
  // Moves the data file and its meta file, only when both exist.
  static void MoveFile(std::string_view oldRelativePath, std::string_view newRelativePath,
                       TargetDirectory target = TargetDirectory::PersistentDataPath);
  // The data files of every meta file below the folder: meta path without ".meta" plus its extension.
  static std::vector<std::string> GetFilesInDirectory(std::string_view relativePathToSearch);
  static std::chrono::system_clock::time_point GetLastAccessTimeToFile(
      std::string_view relativePath, TargetDirectory target = TargetDirectory::PersistentDataPath);
  // Whether a data file has its meta file: dataFilePath + ".meta", or P + ".meta" for a data file
  // P + extension whose meta file records that extension.
  static bool HasMetaFile(std::string_view dataFilePath);
  // Deletes every data file below the folder that has no meta file and was last written before
  // `olderThan` (the part files of downloads a killed run left behind, stray temporaries), with the
  // folders left empty. Returns the deleted paths.
  static std::vector<std::string> RemoveDataFilesWithoutMeta(std::string_view relativePathToSearch,
                                                             std::chrono::system_clock::time_point olderThan);
  // When this run started; files written before it belong to an earlier run.
  static std::chrono::system_clock::time_point RunStartTime();
  // From the path's folder upwards, deletes each folder that is empty; stops at the first that is not, or
  // that cannot be deleted. The root itself is never deleted.
  static void RemoveEmptyParentDirectories(std::string_view relativePath, TargetDirectory target);
};

}  // namespace Norvel::Assets
