/*
 * Turns a folder choice plus a relative path into a full path, then reads, writes, deletes or
 * moves the file there. Every operation resolves its path through GetGlobalPathToFile, and the
 * three that change files first ask RefuseStreamingAssets. No state is kept between calls, so they
 * need no particular order.
 */
#include "framework/assets/FileUtility.h"

#include "engine/core/Application.h"
#include "engine/core/Json.h"
#include "framework/core/Log.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace Norvel::Utility {
namespace fs = std::filesystem;

namespace {

// True means the refusal is already logged and the caller must return without touching the disk.
bool RefuseStreamingAssets(TargetDirectory target) {
  if (target != TargetDirectory::StreamingAssets) return false;
  Log::Error(FileUtility::kStreamingAssetsReadOnly);
  return true;
}

}  // namespace

fs::path FileUtility::RootOf(TargetDirectory target) {
  switch (target) {
    case TargetDirectory::Global: return {};
    case TargetDirectory::DataPath: return engine::Application::dataPath();
    case TargetDirectory::PersistentDataPath: return engine::Application::persistentDataPath();
    case TargetDirectory::Cache: return engine::Application::temporaryCachePath();
    case TargetDirectory::StreamingAssets: return engine::Application::streamingAssetsPath();
  }
  // Reached only by a value outside the enum, which then acts like Global.
  return {};
}

fs::path FileUtility::GetGlobalPathToFile(std::string_view relativePath, TargetDirectory target) {
  if (target == TargetDirectory::Global) return fs::path(relativePath);
  // The path must be relative for the root to count: operator/ drops the left side when the right
  // is absolute, so "/a/b" stays "/a/b".
  return RootOf(target) / fs::path(relativePath);
}

bool FileUtility::FileExists(std::string_view relativePath, TargetDirectory target) {
  std::error_code ec;
  // A folder gives false, and so does a failed lookup, since ec takes the error.
  return fs::is_regular_file(GetGlobalPathToFile(relativePath, target), ec);
}

std::optional<std::string> FileUtility::ReadTextFile(std::string_view relativePath, TargetDirectory target) {
  std::ifstream in(GetGlobalPathToFile(relativePath, target), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file sets failbit on text, not on in, so it yields an empty string rather than none.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

bool FileUtility::WriteTextFile(std::string_view relativePath, std::string_view text, TargetDirectory target) {
  if (RefuseStreamingAssets(target)) return false;
  const fs::path path = GetGlobalPathToFile(relativePath, target);
  std::string error;
  // Temporary file, flush, rename, flush of the folder: a crash or power loss leaves the old or the new text.
  if (!engine::json::WriteFileAtomically(path, text, error)) {
    Log::ErrorFormat("Cannot write the file {0}: {1}. Check the free space and the folder's permissions.",
                     path.string(), error);
    return false;
  }
  return true;
}

bool FileUtility::DeleteFile(std::string_view relativePath, TargetDirectory target) {
  if (RefuseStreamingAssets(target)) return false;
  std::error_code ec;
  const fs::path path = GetGlobalPathToFile(relativePath, target);
  fs::remove(path, ec);
  // Removing a missing file leaves ec clear, so only ec tells a real failure from nothing to
  // delete.
  if (ec) {
    Log::ErrorFormat("Cannot delete the file {0}: {1}", path.string(), ec.message());
    return false;
  }
  return true;
}

bool FileUtility::MoveFile(std::string_view oldRelativePath, std::string_view newRelativePath,
                           TargetDirectory target) {
  if (RefuseStreamingAssets(target)) return false;
  const fs::path from = GetGlobalPathToFile(oldRelativePath, target);
  const fs::path to = GetGlobalPathToFile(newRelativePath, target);
  std::error_code ec;
  // Checked first because a POSIX rename silently replaces an existing file; symlink_status makes
  // even a dangling link count as occupied.
  if (fs::exists(fs::symlink_status(to, ec))) {
    Log::Error(kOccupiedPath);
    return false;
  }
  if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
  // This overwrites ec, so a folder that could not be created shows up as the rename's own error.
  fs::rename(from, to, ec);
  if (ec) {
    Log::ErrorFormat("Cannot move the file {0} to {1}: {2}", from.string(), to.string(), ec.message());
    return false;
  }
  return true;
}

}  // namespace Norvel::Utility
