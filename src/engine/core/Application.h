// The application's folders, identity and the operating system's URL opener.
// Folders: the read-only data folder (levels, resources, StreamingAssets), the per-user persistent folder
// and the cache folder. Configured once by the Runtime; readable from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Application {
 public:
  static constexpr std::string_view kDefaultIdentifier = "com.sandbash.rally";
  static constexpr std::string_view kDataDirVariable = "SANDBASH_DATA_DIR";

  // Empty arguments keep the defaults: data from $SANDBASH_DATA_DIR, else the source tree's data folder;
  // persistent data under $XDG_DATA_HOME (or ~/.local/share)/<identifier>; cache under $XDG_CACHE_HOME
  // (or ~/.cache)/<identifier>. Folders are not created here; writers create what they need.
  static void Configure(const std::filesystem::path& dataDir, const std::filesystem::path& persistentDir,
                        const std::filesystem::path& cacheDir, std::string_view identifier = {});
  static void Reset();  // back to the defaults (tests)

  static std::filesystem::path dataPath();
  static std::filesystem::path persistentDataPath();
  // A run whose persistent folder cannot be written says so once and keeps what it would write there
  // (settings, the console log, recorded analytics) in memory: the writers then write nothing and say
  // nothing more.
  static void SetPersistentKeptInMemory(bool inMemory);
  static bool persistentKeptInMemory();
  // Where a cache kept between starts keeps a file: <persistent>/Cache/<folder>/<name>; the second form
  // names it by a 64-bit key in 16 hex digits with `extension` (".tree").
  static std::filesystem::path persistentCacheFile(std::string_view folder, std::string_view name);
  static std::filesystem::path persistentCacheFile(std::string_view folder, std::uint64_t key,
                                                   std::string_view extension);
  static std::filesystem::path temporaryCachePath();
  static std::filesystem::path streamingAssetsPath();  // dataPath() / "StreamingAssets"
  static std::string identifier();
  static std::string version();  // the build's version, "0.1.0" unless set
  static void SetVersion(std::string_view version);
  static std::string platform();        // "Linux"
  static std::string systemLanguage();  // two-letter lower-case ISO language of the user's locale, "en" if none
  static std::string systemRegion();    // two-letter upper-case ISO region of the user's locale, "" if none

  // Opens http(s) addresses and store links (market://, itms-apps://) with the desktop's opener. Anything
  // else is refused with a console warning. Returns whether the address was handed over.
  static bool OpenURL(std::string_view url);
  static bool IsOpenableUrl(std::string_view url);
  // Replaces the desktop opener (tests record instead of opening); null restores it.
  using UrlOpener = std::function<bool(const std::string& url)>;
  static void SetUrlOpener(UrlOpener opener);
};

}  // namespace engine
