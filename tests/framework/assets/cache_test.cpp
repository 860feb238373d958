// Cache operations on real files in a temporary persistent folder.
#include "AssetsTestSupport.h"

#include "framework/assets/AssetsUtility.h"
#include "framework/assets/Cache.h"

using Norvel::Assets::AssetMetadata;
using Norvel::Assets::AssetsUtility;
using Norvel::Assets::Cache;

namespace assets_test {
namespace {

// Runs the cache operations on files placed in the fixture's persistent folder and checks the disk
// and the console afterwards. A cached item is a pair, a data file and a ".meta" file that records
// version, MIME type and extension, and much of the testing removes or spoils one half of the
// pair. The meta file is named after the data file without the recorded extension, so lookups go
// from meta to data, while a delete has to go from data back to meta. A meta file can only be
// created once its data file exists.
class CacheTest : public AssetsTest {};

TEST_F(CacheTest, MetaFileNeedsItsDataFile) {
  EXPECT_FALSE(Cache::CreateFileMeta("AssetBundles/cars", 1, std::nullopt, ""));
  EXPECT_TRUE(console().Contains("Meta file cannot be created for non existing file: \"AssetBundles/cars\"."));
  EXPECT_FALSE(ExistsCached("AssetBundles/cars.meta"));

  WriteCached("AssetBundles/cars", "bundle");
  EXPECT_FALSE(Cache::ContainsFile("AssetBundles/cars"));  // no meta file yet
  ASSERT_TRUE(Cache::CreateFileMeta("AssetBundles/cars", 3, std::string("application/zip"), ""));
  EXPECT_TRUE(Cache::ContainsFile("AssetBundles/cars"));
  EXPECT_EQ(Cache::GetFileVersion("AssetBundles/cars"), 3u);
  EXPECT_EQ(ReadCached("AssetBundles/cars.meta"), R"({"fileVersion":3,"mimeType":"application/zip","fileExtension":""})");

  EXPECT_TRUE(Cache::IsCachedVersionUpToDate("AssetBundles/cars", 3));
  // Up to date means that the cached version is at least the one asked for: with 3 cached, 3 and 2
  // pass and 4 does not. A lower request is also logged.
  EXPECT_TRUE(Cache::IsCachedVersionUpToDate("AssetBundles/cars", 2));
  EXPECT_TRUE(console().Contains("Cached resource 'AssetBundles/cars' version is higher than required."));
  EXPECT_FALSE(Cache::IsCachedVersionUpToDate("AssetBundles/cars", 4));

  // Version 0 is the answer for an item that is not cached.
  EXPECT_EQ(Cache::GetFileVersion("AssetBundles/none"), 0u);
  EXPECT_TRUE(console().Contains("File \"AssetBundles/none\" could not be found in cache."));
}

TEST_F(CacheTest, CachedPathOfUrlNeedsMetaAndDataFile) {
  const std::string url = "http://cdn/v/clip.mp4?v=2";
  const std::string p = AssetsUtility::GetTemporaryCacheBasePath(url);
  // Starts as true so that the false below proves the call writes it even when nothing is found.
  bool upToDate = true;
  EXPECT_FALSE(Cache::GetCachedFilePathForUrl(url, 1, upToDate).has_value());
  EXPECT_FALSE(upToDate);

  // The meta file sits at the base path, and its extension tells that the data file must be `p` +
  // ".mp4".
  WriteCached(p + ".meta", AssetMetadata{2, "video/mp4", ".mp4"}.ToJson());
  EXPECT_FALSE(Cache::GetCachedFilePathForUrl(url, 1, upToDate).has_value()) << "data file missing";

  WriteCached(p + ".mp4", "video");
  struct Case {
    std::uint32_t asked;
    bool upToDate;
  };
  // An outdated file is still returned; only the flag tells. With version 2 cached, asking for 3
  // yields the path and false.
  for (auto c : {Case{1, true}, Case{2, true}, Case{3, false}}) {
    auto path = Cache::GetCachedFilePathForUrl(url, c.asked, upToDate);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, p + ".mp4");
    EXPECT_EQ(upToDate, c.upToDate) << c.asked;
  }
  EXPECT_TRUE(console().Contains("Cached resource for URL '" + url + "' version is higher than required."));

  // A meta file that is not JSON, or names an extension that could leave the folder, counts as not cached.
  for (std::string_view bad : {"{broken", R"({"fileVersion":2,"fileExtension":"/../../../x"})"}) {
    // The video is still on disk, so it is the unusable meta file alone that makes the item count
    // as missing.
    WriteCached(p + ".meta", bad);
    std::optional<AssetMetadata> meta;
    EXPECT_EQ(AssetsUtility::GetTemporaryCachePathForUrl(url, meta), p);
    EXPECT_FALSE(meta.has_value());
    EXPECT_FALSE(Cache::GetCachedFilePathForUrl(url, 1, upToDate).has_value());
  }
}

TEST_F(CacheTest, DeleteFindsMetaByNameWithoutExtensionAndRemovesEmptyFolders) {
  WriteCached("Temp/clip_1.mp4", "video");
  WriteCached("Temp/clip_1.meta", AssetMetadata{1, "video/mp4", ".mp4"}.ToJson());
  // The meta file is "clip_1.meta", not "clip_1.mp4.meta", so the delete has to drop the extension
  // to find it.
  Cache::DeleteFile("Temp/clip_1.mp4", true);
  EXPECT_FALSE(ExistsCached("Temp/clip_1.mp4"));
  EXPECT_FALSE(ExistsCached("Temp/clip_1.meta"));
  EXPECT_FALSE(ExistsCached("Temp"));
  EXPECT_TRUE(std::filesystem::exists(persistent())) << "the root itself stays";

  WriteCached("AssetBundles/cars/high", "x");
  WriteCached("AssetBundles/cars/high.meta", AssetMetadata{1, std::nullopt, ""}.ToJson());
  WriteCached("AssetBundles/boats", "y");
  // Removing parents stops at the first folder that still has entries: "cars" goes, "AssetBundles"
  // stays because of "boats".
  Cache::DeleteFile("AssetBundles/cars/high", true);
  EXPECT_FALSE(ExistsCached("AssetBundles/cars"));
  EXPECT_TRUE(ExistsCached("AssetBundles/boats")) << "a folder with entries stays";

  WriteCached("Temp/a_1", "z");
  WriteCached("Temp/a_1.meta", AssetMetadata{1, std::nullopt, ""}.ToJson());
  Cache::DeleteFile("Temp/a_1", false);
  EXPECT_FALSE(ExistsCached("Temp/a_1"));
  EXPECT_TRUE(ExistsCached("Temp")) << "kept without deleteEmptyParentDirectories";

  WriteCached("outside", "keep");
  // The target lies within the persistent folder, so it is the ".." in the path that gets it
  // refused.
  Cache::DeleteFile("Temp/../outside", true);
  EXPECT_TRUE(ExistsCached("outside")) << "a path leaving the cache is refused";
}

TEST_F(CacheTest, MoveNeedsDataAndMetaFile) {
  WriteCached("AssetBundles/old/cars", "x");
  Cache::MoveFile("AssetBundles/old/cars", "AssetBundles/cars");
  EXPECT_TRUE(ExistsCached("AssetBundles/old/cars")) << "no meta file: nothing moves";

  WriteCached("AssetBundles/old/cars.meta", AssetMetadata{1, std::nullopt, ""}.ToJson());
  // The folder "new" does not exist beforehand; the move has to create it and bring the meta file
  // along.
  Cache::MoveFile("AssetBundles/old/cars", "AssetBundles/new/cars");
  EXPECT_FALSE(ExistsCached("AssetBundles/old/cars"));
  EXPECT_EQ(ReadCached("AssetBundles/new/cars"), "x");
  EXPECT_TRUE(Cache::ContainsFile("AssetBundles/new/cars"));
}

TEST_F(CacheTest, ListingJoinsMetaFilesWithTheirExtensions) {
  WriteCached("Temp/clip_1.mp4", "v");
  WriteCached("Temp/clip_1.meta", AssetMetadata{1, "video/mp4", ".mp4"}.ToJson());
  WriteCached("Temp/sub/page_2", "h");
  WriteCached("Temp/sub/page_2.meta", AssetMetadata{1, std::nullopt, ""}.ToJson());
  WriteCached("Temp/x.meta_3", "d");  // ".meta" inside a name is not the meta file's suffix
  WriteCached("Temp/x.meta_3.meta", AssetMetadata{1, std::nullopt, ""}.ToJson());
  WriteCached("Temp/empty_4.meta", "");
  WriteCached("Temp/orphan_5", "no meta");

  // The listing descends into subfolders and builds each name from a meta file plus its recorded
  // extension. An empty meta file and a data file without one therefore add nothing.
  auto files = Cache::GetFilesInDirectory("Temp");
  // Directory iteration has no fixed order, so the result is sorted before comparing.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Temp/clip_1.mp4", "Temp/sub/page_2", "Temp/x.meta_3"}));
  EXPECT_TRUE(Cache::GetFilesInDirectory("Nothing").empty());
}

}  // namespace
}  // namespace assets_test
