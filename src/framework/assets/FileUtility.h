// File operations of the framework on paths relative to one of the application's folders.
// I/O problems are logged and reported in the result; nothing here throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Norvel::Utility {

enum class TargetDirectory {
  Global = 0,              // the path is used unchanged
  DataPath = 1,            // the read-only data folder
  PersistentDataPath = 2,  // the per-user writable folder (the asset cache lives here)
  Cache = 3,               // the cache folder
  StreamingAssets = 4,     // read-only files packed with the app
};

class FileUtility {
 public:
  static constexpr std::string_view kStreamingAssetsReadOnly = "You can't modify Streaming Assets in runtime!";
  static constexpr std::string_view kOccupiedPath = "Cannot move file to the occupied path.";

  static std::filesystem::path GetGlobalPathToFile(std::string_view relativePath,
                                                   TargetDirectory target = TargetDirectory::PersistentDataPath);
  static std::filesystem::path RootOf(TargetDirectory target);

  static bool FileExists(std::string_view relativePath, TargetDirectory target = TargetDirectory::PersistentDataPath);
  // The file's UTF-8 text; none when it is missing or cannot be read.
  static std::optional<std::string> ReadTextFile(std::string_view relativePath,
                                                 TargetDirectory target = TargetDirectory::PersistentDataPath);
  // Writes through a flushed temporary file and a rename, so a reader never sees half a file and power
  // loss leaves the old or the new text. Creates missing folders.
  static bool WriteTextFile(std::string_view relativePath, std::string_view text,
                            TargetDirectory target = TargetDirectory::PersistentDataPath);
  // Deletes the file if present; true when it is gone afterwards.
  static bool DeleteFile(std::string_view relativePath, TargetDirectory target = TargetDirectory::PersistentDataPath);
  // Creates the destination folder; refuses an occupied destination (error kOccupiedPath) and does not move.
  static bool MoveFile(std::string_view oldRelativePath, std::string_view newRelativePath,
                       TargetDirectory target = TargetDirectory::PersistentDataPath);
};

}  // namespace Norvel::Utility
