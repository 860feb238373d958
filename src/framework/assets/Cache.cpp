/*
 * Keeps each cached file together with a small JSON meta file holding its version, MIME type and
 * extension. A file counts as cached when both exist and the meta file can be read. There are two
 * layouts: a configured file "x" has "x.meta", while a URL file "x.png" has "x.meta" that records
 * ".png". Paths are checked by Refuse before the disk is touched. Lookups compare the stored
 * version with the required one, and the cleanup removes data files that have no meta file.
 */
#include "framework/assets/Cache.h"

#include "framework/assets/AssetsUtility.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace Norvel::Assets {
namespace fs = std::filesystem;
using Utility::FileUtility;

namespace {

// Appends to the whole name instead of replacing an extension, so "a/b.png" gives "a/b.png.meta".
std::string WithMeta(std::string_view path) {
  std::string s(path);
  s += Cache::MetaExtension;
  return s;
}

// Cache paths come from configuration and URLs: never act on one that leaves the cache's root.
bool Refuse(std::string_view path) {
  // The result is true when the caller must stop, so callers return at once on true.
  if (AssetsUtility::IsSafeRelativePath(path)) return false;
  Log::ErrorFormat("Refusing the cache path \"{0}\": it must be relative and must not contain \".\" or \"..\" "
                   "segments. Check the resource configuration.",
                   path);
  return true;
}

std::chrono::system_clock::time_point ModificationTime(const fs::path& file) {
  struct stat st {};
  // A failed stat gives the clock's epoch, which counts as older than any run.
  if (::stat(file.c_str(), &st) != 0) return {};
  using namespace std::chrono;
  return system_clock::time_point(duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) +
                                                                        nanoseconds(st.st_mtim.tv_nsec)));
}

// Taken when the program's static objects are made: anything written before it belongs to an earlier run.
const std::chrono::system_clock::time_point kRunStart = std::chrono::system_clock::now();

}  // namespace

std::chrono::system_clock::time_point Cache::RunStartTime() { return kRunStart; }

// Tries the exact name first, where the meta file just has to exist. For the second layout it must
// also be readable and match: "Temp/logo_12.png" belongs to "Temp/logo_12.meta" only if that
// records ".png".
bool Cache::HasMetaFile(std::string_view dataFilePath) {
  if (Refuse(dataFilePath)) return false;
  if (FileUtility::FileExists(WithMeta(dataFilePath))) return true;
  // P + extension belongs to P.meta when that meta file records this extension.
  const fs::path p(dataFilePath);
  if (!p.has_extension()) return false;
  const std::string base = (p.parent_path() / p.stem()).generic_string();
  if (!FileUtility::FileExists(WithMeta(base))) return false;
  auto m = LoadFileMeta(WithMeta(base));
  return m && m->fileExtension == p.extension().string();
}

std::vector<std::string> Cache::RemoveDataFilesWithoutMeta(std::string_view relativePathToSearch,
                                                           std::chrono::system_clock::time_point olderThan) {
  std::vector<std::string> removed;
  if (Refuse(relativePathToSearch)) return removed;
  const fs::path root = FileUtility::RootOf(TargetDirectory::PersistentDataPath);
  const fs::path folder = root / fs::path(relativePathToSearch);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return removed;
  // Paths are collected first and deleted afterwards, because removing files and folders under a
  // running directory iterator could upset the walk.
  std::vector<std::string> candidates;
  // The increment sets ec afresh, so an error on one entry skips that entry, while an error in the
  // walk itself ends the loop.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() == MetaExtension) continue;
    std::string relative = fs::relative(it->path(), root, ec).generic_string();
    if (!ec) candidates.push_back(std::move(relative));
  }
  for (const auto& relative : candidates) {
    if (HasMetaFile(relative)) continue;
    // A file of this run may be a download or a meta file being written right now.
    if (ModificationTime(FileUtility::GetGlobalPathToFile(relative)) >= olderThan) continue;
    // Only files really deleted are reported, and only then can their folders have become empty.
    if (FileUtility::DeleteFile(relative)) {
      RemoveEmptyParentDirectories(relative, TargetDirectory::PersistentDataPath);
      removed.push_back(relative);
    }
  }
  return removed;
}

bool Cache::CreateFileMeta(std::string_view relativePath, std::uint32_t version,
                           const std::optional<std::string>& mimeType, std::string_view fileExtension) {
  if (Refuse(relativePath)) return false;
  // The data file has to be in place before its meta file, since a meta file marks the data as
  // present.
  if (!FileUtility::FileExists(relativePath)) {
    Exceptions::Raise(InvalidOperationException("Meta file cannot be created for non existing file: \"" +
                                                std::string(relativePath) + "\"."));
    return false;
  }
  AssetMetadata m;
  m.fileVersion = version;
  m.mimeType = mimeType;
  m.fileExtension = std::string(fileExtension);
  return SaveFileMeta(m, WithMeta(relativePath));
}

// A missing file gives nothing silently, as that is the normal case for something not cached. A
// file that exists but cannot be parsed also gives nothing, but logs a warning.
std::optional<AssetMetadata> Cache::LoadFileMeta(std::string_view fileMetaPath, TargetDirectory target) {
  if (Refuse(fileMetaPath)) return std::nullopt;
  auto text = FileUtility::ReadTextFile(fileMetaPath, target);
  if (!text) return std::nullopt;
  std::string why;
  auto m = AssetMetadata::FromJson(*text, &why);
  if (!m)
    Log::WarningFormat("The cache meta file {0} cannot be read ({1}); its file counts as not cached.",
                       fileMetaPath, why);
  return m;
}

bool Cache::SaveFileMeta(const AssetMetadata& metadata, std::string_view fileMetaPath, TargetDirectory target) {
  if (Refuse(fileMetaPath)) return false;
  return FileUtility::WriteTextFile(fileMetaPath, metadata.ToJson(), target);
}

bool Cache::ContainsFile(std::string_view relativePath, TargetDirectory target) {
  if (Refuse(relativePath)) return false;
  // Looks for the meta file under the exact name plus ".meta". A URL file whose extension is
  // recorded in its meta file is not found this way; GetCachedFilePathForUrl handles those.
  return FileUtility::FileExists(relativePath, target) && FileUtility::FileExists(WithMeta(relativePath), target);
}

// A refused path, a missing file and an unreadable meta file all end in the same error. If the
// exception policy lets Raise return, the result is 0, which a stored version may also be, so
// check ContainsFile first.
std::uint32_t Cache::GetFileVersion(std::string_view relativePath, TargetDirectory target) {
  std::optional<AssetMetadata> m;
  if (ContainsFile(relativePath, target)) m = LoadFileMeta(WithMeta(relativePath), target);
  if (!m) {
    Exceptions::Raise(FileNotFoundException("File \"" + std::string(relativePath) + "\" could not be found in cache."));
    return 0;
  }
  return m->fileVersion;
}

bool Cache::IsCachedVersionUpToDate(std::string_view relativePath, std::uint32_t requiredVersion) {
  if (!ContainsFile(relativePath)) return false;
  auto m = LoadFileMeta(WithMeta(relativePath));
  if (!m) return false;  // unreadable: downloaded again
  const std::uint32_t v = m->fileVersion;
  if (requiredVersion < v)
    Log::WarningFormat("Cached resource '{0}' version is higher than required. It can cause unexpected error in "
                       "future updates.",
                       relativePath);
  // With 3 required, a cached 3 or 5 passes and a 2 does not; the 5 also logs the warning above.
  return v >= requiredVersion;
}

// Has three outcomes: no path and false when nothing usable is cached, a path and false when the
// file is older than asked for, and a path and true otherwise. A returned path alone therefore
// does not mean the file is current.
std::optional<std::string> Cache::GetCachedFilePathForUrl(std::string_view remoteUrl, std::uint32_t version,
                                                          bool& isUpToDate) {
  std::optional<AssetMetadata> m;
  std::string path = AssetsUtility::GetTemporaryCachePathForUrl(remoteUrl, m);
  if (!m || !FileUtility::FileExists(path)) {
    isUpToDate = false;
    return std::nullopt;
  }
  if (m->fileVersion < version) {
    isUpToDate = false;
    return path;
  }
  isUpToDate = true;
  if (m->fileVersion > version)
    Log::WarningFormat("Cached resource for URL '{0}' version is higher than required. It can cause unexpected "
                       "error in future updates.",
                       remoteUrl);
  return path;
}

void Cache::DeleteFile(std::string_view relativePath, bool deleteEmptyParentDirectories) {
  if (Refuse(relativePath)) return;
  // The meta file goes before the data. If the work stops in between, what is left is data without
  // a meta file, which counts as not cached and which RemoveDataFilesWithoutMeta can clear later;
  // that cleanup skips meta files.
  const std::string meta = WithMeta(relativePath);
  if (FileUtility::FileExists(meta)) {
    FileUtility::DeleteFile(meta);
  } else if (fs::path p(relativePath); p.has_extension()) {
    // A data file with an extension keeps its meta file under the extension-less name, which records that
    // extension. A meta file that records another one belongs to another item ("v1.meta" is not the meta
    // file of "v1.5") and stays.
    const std::string stemMetaPath = WithMeta((p.parent_path() / p.stem()).generic_string());
    if (FileUtility::FileExists(stemMetaPath)) {
      auto m = LoadFileMeta(stemMetaPath);
      if (m && m->fileExtension == p.extension().string()) FileUtility::DeleteFile(stemMetaPath);
    }
  }
  if (FileUtility::FileExists(relativePath)) FileUtility::DeleteFile(relativePath);
  if (deleteEmptyParentDirectories) RemoveEmptyParentDirectories(relativePath, TargetDirectory::PersistentDataPath);
}

void Cache::MoveFile(std::string_view oldRelativePath, std::string_view newRelativePath, TargetDirectory target) {
  if (Refuse(oldRelativePath) || Refuse(newRelativePath)) return;
  const std::string oldMeta = WithMeta(oldRelativePath);
  if (!FileUtility::FileExists(oldRelativePath, target) || !FileUtility::FileExists(oldMeta, target)) return;
  // The meta file follows only after the data has moved, so a failed first move leaves the old
  // pair together. Its content is not rewritten, so the recorded version and extension stay as
  // they were.
  if (FileUtility::MoveFile(oldRelativePath, newRelativePath, target))
    FileUtility::MoveFile(oldMeta, WithMeta(newRelativePath), target);
}

// Walks the meta files and works out the data paths from them: "Temp/x_1.meta" recording ".png"
// gives "Temp/x_1.png". It does not check that the data file exists.
std::vector<std::string> Cache::GetFilesInDirectory(std::string_view relativePathToSearch) {
  std::vector<std::string> files;
  if (Refuse(relativePathToSearch)) return files;
  const fs::path root = FileUtility::RootOf(TargetDirectory::PersistentDataPath);
  const fs::path folder = root / fs::path(relativePathToSearch);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != MetaExtension) continue;
    std::string relative = fs::relative(it->path(), root, ec).generic_string();
    if (ec) continue;
    auto m = LoadFileMeta(relative);
    if (!m) continue;
    // Only the trailing ".meta" goes: a name that holds ".meta" elsewhere still maps to its own file.
    relative.resize(relative.size() - MetaExtension.size());
    files.push_back(relative + m->fileExtension);
  }
  return files;
}

// Gives the clock's epoch when the path is refused or stat fails. How often the access time is
// updated depends on how the file system is mounted, so treat it as approximate.
std::chrono::system_clock::time_point Cache::GetLastAccessTimeToFile(std::string_view relativePath,
                                                                      TargetDirectory target) {
  if (Refuse(relativePath)) return {};
  struct stat st {};
  if (::stat(FileUtility::GetGlobalPathToFile(relativePath, target).c_str(), &st) != 0) return {};
  using namespace std::chrono;
  return system_clock::time_point(duration_cast<system_clock::duration>(seconds(st.st_atim.tv_sec) +
                                                                        nanoseconds(st.st_atim.tv_nsec)));
}

void Cache::RemoveEmptyParentDirectories(std::string_view relativePath, TargetDirectory target) {
  // The check also ensures that the loop ends: a relative path shrinks to an empty one, while the
  // parent of "/" is "/" again.
  if (Refuse(relativePath)) return;
  fs::path p = fs::path(relativePath).parent_path();
  // For "AssetBundles/ui/logo/hd" this tries "AssetBundles/ui/logo", then "AssetBundles/ui", then
  // "AssetBundles", and stops at the first folder that still holds something. The root itself is
  // not touched, because the path is empty by then.
  while (!p.empty()) {
    const fs::path folder = FileUtility::GetGlobalPathToFile(p.generic_string(), target);
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
      if (!fs::is_empty(folder, ec) || ec) return;
      // fs::remove deletes a directory only if it is empty, so a file added since the test above
      // is not lost.
      if (!fs::remove(folder, ec) || ec) return;
    }
    p = p.parent_path();
  }
}

}  // namespace Norvel::Assets
