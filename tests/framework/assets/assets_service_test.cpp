// The assets service through the service core, against a local content server: temporary resources,
// variants, packed copies, legacy moves, refusals, cancelling, loading textures and bundles, housekeeping.
#include "AssetsTestSupport.h"

#include "engine/render/Texture2D.h"
#include "framework/assets/AssetBundle.h"
#include "framework/assets/AssetsService.h"
#include "framework/assets/AssetsUtility.h"
#include "framework/assets/Cache.h"
#include "framework/core/Core.h"

#include <fstream>

using namespace Norvel::Assets;

namespace assets_test {
namespace {

// Drives the assets service from configuration to finished request. A test publishes files on the
// local server or writes them to the cache or packed folder, starts the service with JSON from
// Config, issues requests and pumps frames until they end. It then checks callbacks, files on
// disk, console lines and the server's request count, which tells a cached answer from a download.
// Cached files must be written before StartService, because housekeeping runs during the start;
// server content only has to be there before the request that needs it.
class ServiceTest : public AssetsTest {
 protected:
  // A configuration with one server (the local one) and these resources (JSON array text).
  std::string Config(const std::string& resources, const std::string& extra = "") {
    // `extra` lands directly behind the resources inside CoreAssets, so a non-empty value must
    // begin with a comma. Each serverRelativePath is resolved below /cdn, and a path starting with
    // ../ steps out of it to the server's other routes.
    return R"({"CoreAssets": {"timeout": 5000, "serverConfig": {"url": ")" + server.Url("/cdn") +
           R"("}, "resources": )" + resources + extra + "}}";
  }
  void WritePacked(const std::string& relativePath, const std::string& bytes) {
    const auto p = streamingAssets() / relativePath;
    // The stream does not create folders, so they are made first. The temporary stream closes at
    // the end of its statement, which puts the bytes on disk before the service looks for them.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Waits for a request to finish; returns how often Finished was raised.
  template <class R>
  void WaitDone(const std::shared_ptr<R>& r) {
    // On a timeout ASSERT_TRUE leaves only this helper; the calling test goes on with an
    // unfinished request.
    ASSERT_TRUE(PumpUntil([&] { return r->IsDone; }));
    // The extra frames run whatever is still queued for the main thread, so a completion raised
    // twice shows up in the caller's counter.
    rt->Frames(3);
  }
};

// The identifier and the server path differ on purpose of the tests below: the cached file is
// named after the identifier, the download after the path.
const char* kLogo = R"([{"identifier": "logo", "defaultVariant": {"serverRelativePath": "img/logo.png",
                        "requiredVersion": 2}}])";

TEST_F(ServiceTest, TemporaryResourceDownloadsOnceThenAnswersFromCacheAtOnce) {
  auto& assets = StartService(Config("[]"));
  const std::string body = testhttp::Payload(50000);
  server.Serve("/cdn/v/clip.mp4", body, "video/mp4");
  const std::string url = server.Url("/cdn/v/clip.mp4");

  int ok = 0, failed = 0;
  std::shared_ptr<IAssetFileDownloadRequest> got;
  assets.DownloadTemporaryResource(url, 1, nullptr, [&](const auto& r) { ++ok; got = r; }, [&](const auto&) { ++failed; });
  // Waiting for either outcome lets a failed transfer end the wait at once instead of running into
  // the time limit.
  ASSERT_TRUE(PumpUntil([&] { return ok + failed > 0; }));
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(got->FileUrl(), url);
  // The base path carries no extension; the stored file adds .mp4 to it.
  const std::string p = AssetsUtility::GetTemporaryCacheBasePath(url);
  EXPECT_EQ(got->DestinationPath(), (persistent() / (p + ".mp4")).string());
  EXPECT_EQ(ReadCached(p + ".mp4"), body);
  EXPECT_TRUE(console().Contains("Downloading resource \"" + url + "\" from remote server..."));
  EXPECT_EQ(server.requests(), 1);

  float progress = 0;
  bool answered = false;
  // No frames are pumped for this second call, so its callbacks have to run inside it. That is
  // what makes checking `answered` right afterwards valid.
  assets.DownloadTemporaryResource(url, 1, [&](float v) { progress = v; },
                                   [&](const auto& r) {
                                     answered = true;
                                     EXPECT_EQ(r->DestinationPath(), (persistent() / (p + ".mp4")).string());
                                     EXPECT_TRUE(r->IsSuccessful());
                                   },
                                   [&](const auto&) { ADD_FAILURE() << "cached file reported as failure"; });
  EXPECT_TRUE(answered) << "a cached file is reported before the call returns";
  EXPECT_EQ(progress, 1.f);
  EXPECT_EQ(server.requests(), 1) << "no traffic for a cached file";

  EXPECT_TRUE(assets.IsTemporaryResourceUpToDate(url, 1));
  // The cached copy was stored as version 1, so asking for version 2 finds it outdated although
  // the file is there.
  EXPECT_FALSE(assets.IsTemporaryResourceUpToDate(url, 2));
  EXPECT_EQ(assets.GetCachedTemporaryResourcePath(url), (persistent() / (p + ".mp4")).string());
  assets.DeleteTemporaryResource(url);
  EXPECT_FALSE(assets.GetCachedTemporaryResourcePath(url).has_value());
  // Deleting the last temporary file takes the emptied folder with it.
  EXPECT_FALSE(ExistsCached("Temp"));
}

TEST_F(ServiceTest, EmptyUrlFailsWithoutRequest) {
  auto& assets = StartService(Config("[]"));
  float progress = 0;
  int failed = 0;
  // The failure callback receives a null request because none was created, so callers must check
  // before using it. Progress still ends at 1, and both calls happen before the method returns.
  assets.DownloadTemporaryResource("", 1, [&](float v) { progress = v; }, [&](const auto&) { ADD_FAILURE(); },
                                   [&](const auto& r) { ++failed; EXPECT_EQ(r, nullptr); });
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(progress, 1.f);
  EXPECT_TRUE(console().Contains("Invalid url ``."));
}

TEST_F(ServiceTest, SameUrlRequestedTwiceSharesOneTransfer) {
  auto& assets = StartService(Config("[]"));
  server.Serve("/cdn/b.png", MakePng(4, 4, 0x00ff00ff), "image/png");
  const std::string url = server.Url("/cdn/b.png");
  std::vector<std::string> paths;
  // Both calls are made before any frame runs, so the second finds the first still in flight and
  // joins it. Each caller still gets its own success callback, with the same path.
  for (int i = 0; i < 2; ++i)
    assets.DownloadTemporaryResource(url, 1, nullptr, [&](const auto& r) { paths.push_back(r->DestinationPath()); },
                                     [&](const auto&) { ADD_FAILURE(); });
  ASSERT_TRUE(PumpUntil([&] { return paths.size() == 2; }));
  EXPECT_EQ(paths[0], paths[1]);
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(ServiceTest, VariantSelection) {
  auto& assets = StartService(Config(R"([{"identifier": "cars", "variants": [
      {"identifier": "low", "serverRelativePath": "cars-low"}, {"identifier": "high", "serverRelativePath": "cars-high"}]},
      {"identifier": "solo", "defaultVariant": {"serverRelativePath": "solo"}}])"));
  auto pathOf = [&](std::string_view resource, VariantName variant = std::nullopt) {
    return assets.GetCachedResourcePath(resource, variant);
  };
  // A path is returned although nothing has been downloaded: it says where the file belongs, not
  // that it exists.
  EXPECT_EQ(pathOf("solo"), (persistent() / "AssetBundles/solo").string());
  EXPECT_EQ(pathOf("cars"), "");
  EXPECT_TRUE(console().Contains("Resource with identifier \"cars\" contains at least one variant. None from default "
                                 "variants were found. Use GetVariant with variantName instead."));
  // Names a variant to fall back on when the caller gives none. An explicit name still wins, as
  // \"low\" does below, and an unknown one such as \"mid\" yields an empty path instead of falling
  // back to \"high\".
  assets.AddDefaultVariant("high");
  EXPECT_EQ(pathOf("cars"), (persistent() / "AssetBundles/cars/high").string());
  EXPECT_EQ(pathOf("cars", "low"), (persistent() / "AssetBundles/cars/low").string());
  EXPECT_EQ(pathOf("cars", "mid"), "");
  EXPECT_TRUE(console().Contains("Variant with identifier \"mid\" does not exist in \"cars\" resource."));
  EXPECT_EQ(pathOf("boats"), "");
  EXPECT_TRUE(console().Contains("Could not find resource named \"boats\" in Assets config."));
}

TEST_F(ServiceTest, PackedCopyIsPreferredOverADownload) {
  WritePacked("Packed/logo.png", MakePng(3, 2, 0x102030ff));
  auto& assets = StartService(Config(R"([{"identifier": "logo", "defaultVariant": {"serverRelativePath": "logo.png",
      "requiredVersion": 1, "streamingAssetsPath": "Packed/logo.png", "versionInStreamingAssets": 2}}])"));
  // Nothing is cached and nothing was downloaded; the packed version 2 alone satisfies the
  // required version 1.
  EXPECT_TRUE(assets.IsResourceUpToDate("logo"));
  int finished = 0;
  auto r = assets.LoadTexture("logo", std::nullopt, [&](ITextureRequest&) { ++finished; });
  WaitDone(r);
  EXPECT_EQ(finished, 1);
  ASSERT_TRUE(r->IsSuccessful) << r->Error;
  EXPECT_EQ(r->LoadedTexture()->width(), 3);
  // The picture has a single colour, so any pixel will do; the value also shows that GetPixel
  // packs its channels in the order MakePng takes them.
  EXPECT_EQ(r->LoadedTexture()->GetPixel(1, 1), 0x102030ffu);
  EXPECT_TRUE(console().Contains("Resource \"logo\" version in streaming assets is higher than required. It can cause "
                                 "unexpected error in future updates."));
  EXPECT_TRUE(console().Contains("Loading resource \"logo\" from streaming assets..."));
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(ServiceTest, APackedCopyOfExactlyTheRequiredVersionIsUsedWithoutAWarning) {
  // The boundary case: packed version 3 against required version 3 must be accepted, but only a
  // higher one brings the warning.
  WritePacked("Packed/logo.png", MakePng(4, 1, 0x405060ff));
  auto& assets =
      StartService(Config(R"([{"identifier": "logo", "defaultVariant": {"serverRelativePath": "logo.png",
      "requiredVersion": 3, "streamingAssetsPath": "Packed/logo.png", "versionInStreamingAssets": 3}}])"));
  EXPECT_TRUE(assets.IsResourceUpToDate("logo"));
  auto r = assets.LoadTexture("logo");
  WaitDone(r);
  ASSERT_TRUE(r->IsSuccessful) << r->Error;
  EXPECT_EQ(r->LoadedTexture()->width(), 4);
  EXPECT_TRUE(console().Contains("Loading resource \"logo\" from streaming assets..."));
  EXPECT_FALSE(console().Contains("version in streaming assets is higher than required"));
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(ServiceTest, EveryDownloadSaysWhichResourceAndVariantItFetches) {
  server.Serve("/cdn/img/logo.png", MakePng(2, 2, 0xffffffff), "image/png");
  server.Serve("/cdn/cars-high", MakePng(2, 2, 0xff0000ff), "image/png");
  auto& assets = StartService(
      Config(R"([{"identifier": "logo", "defaultVariant": {"serverRelativePath": "img/logo.png"}},
      {"identifier": "cars", "variants": [{"identifier": "high", "serverRelativePath": "cars-high"}]}])"));
  int ok = 0;
  assets.DownloadResource(
      "logo", std::nullopt, nullptr, [&](const auto&) { ++ok; }, [&](const auto&) { ADD_FAILURE(); });
  assets.DownloadResource(
      "cars", "high", nullptr, [&](const auto&) { ++ok; }, [&](const auto&) { ADD_FAILURE(); });
  ASSERT_TRUE(PumpUntil([&] { return ok == 2; }));
  EXPECT_TRUE(console().Contains("Downloading resource \"logo\" from remote server..."));
  EXPECT_TRUE(console().Contains("Downloading resource \"cars\" variant \"high\" from remote server..."));
  // Without the cached copy the load below has to download again, which produces the second of the
  // two lines counted at the end.
  assets.DeleteCachedResource("cars", "high");
  auto texture = assets.LoadTexture("cars", "high");
  WaitDone(texture);
  ASSERT_TRUE(texture->IsSuccessful) << texture->Error;
  int lines = 0;
  // Each comparison adds 0 or 1, so this counts exact matches; Contains could not tell one line
  // from two.
  for (const auto& line : console().lines())
    lines += line.text == "Downloading resource \"cars\" variant \"high\" from remote server...";
  EXPECT_EQ(lines, 2) << "a load that downloads says so too";
}

TEST_F(ServiceTest, TextureDownloadsOnceAndASecondLoadIsRefused) {
  server.Serve("/cdn/img/logo.png", MakePng(5, 5, 0xff0000ff), "image/png");
  auto& assets = StartService(Config(kLogo));
  auto first = assets.LoadTexture("logo");
  EXPECT_EQ(first->State, AssetRequestState::Downloading);
  EXPECT_TRUE(assets.IsDownloadingResource("logo"));
  // Unlike temporary resources, which share a transfer, a second load of a configured resource is
  // refused: it comes back already done with status 402, while the first carries on.
  auto second = assets.LoadTexture("logo");
  EXPECT_TRUE(second->IsDone);
  EXPECT_EQ(second->StatusCode, 402);
  EXPECT_EQ(second->Error, AssetsService::kAlreadyDownloading);

  WaitDone(first);
  ASSERT_TRUE(first->IsSuccessful) << first->Error;
  EXPECT_EQ(first->LoadedTexture()->width(), 5);
  EXPECT_FALSE(assets.IsDownloadingResource("logo"));
  EXPECT_TRUE(assets.IsResourceUpToDate("logo"));
  // Served as image/png: the data file carries the extension, the meta file the version.
  EXPECT_EQ(ReadCached("AssetBundles/logo.meta"), R"({"fileVersion":2,"mimeType":"image/png","fileExtension":".png"})");
  EXPECT_TRUE(ExistsCached("AssetBundles/logo.png"));

  // No frames are pumped between this call and the checks, so a cached texture has to be decoded
  // before the method returns.
  auto again = assets.LoadTexture("logo");
  EXPECT_TRUE(again->IsDone) << "a cached texture loads at once";
  EXPECT_TRUE(again->IsSuccessful);
  EXPECT_TRUE(console().Contains("Loading resource \"logo\" from local cache..."));
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(ServiceTest, DownloadResourceReportsCachedAndRefusesASecondRun) {
  server.Serve("/cdn/img/logo.png", MakePng(2, 2, 0xffffffff), "image/png");
  auto& assets = StartService(Config(kLogo));
  int ok = 0;
  std::shared_ptr<IAssetFileDownloadRequest> refused;
  assets.DownloadResource("logo", std::nullopt, nullptr, [&](const auto&) { ++ok; }, [&](const auto&) { ADD_FAILURE(); });
  assets.DownloadResource("logo", std::nullopt, nullptr, [&](const auto&) { ADD_FAILURE(); },
                          [&](const auto& r) { refused = r; });
  // The refusal arrives during the second call, before any frame, and as a finished request
  // object, not as null as for an empty URL.
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->IsDone());
  EXPECT_FALSE(refused->IsSuccessful());
  EXPECT_EQ(refused->StatusCode(), 402);
  ASSERT_TRUE(PumpUntil([&] { return ok == 1; }));

  bool cached = false;
  // With the first download finished, the same call is no longer refused: it reports success from
  // the cache at once, and the server still counts one request.
  assets.DownloadResource("logo", std::nullopt, nullptr, [&](const auto& r) { cached = r->IsSuccessful(); },
                          [&](const auto&) { ADD_FAILURE(); });
  EXPECT_TRUE(cached);
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(ServiceTest, CancelEndsTheRequestOnceWithClientClosed) {
  auto& assets = StartService(Config(R"([{"identifier": "slow", "defaultVariant": {"serverRelativePath": "../stall/90000/3000"}}])"));
  // Cancelling when nothing is active only writes a console line, and it does not affect the load
  // started afterwards.
  assets.CancelDownload("slow");
  EXPECT_TRUE(console().Contains("There is no asset download request being active for the resource: slow."));

  int finished = 0;
  auto r = assets.LoadTexture("slow", std::nullopt, [&](ITextureRequest&) { ++finished; });
  // Waits until the server is holding the response back, so that the cancel hits a transfer under
  // way and not one that has yet to start.
  ASSERT_TRUE(PumpUntil([&] { return server.stalled() > 0; }));
  // Kept separately because the transfer ends later than the asset request, and its own status is
  // checked then.
  auto transfer = r->FileDownloadRequest;
  assets.CancelDownload("slow");
  // Cancelling finishes the asset request inside the call, with 499; the transfer winds down over
  // later frames and ends with 401. Its end must not overwrite the request's status or raise the
  // callback again.
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(r->StatusCode, 499);
  EXPECT_EQ(r->Error, "Client closed the request.");
  ASSERT_TRUE(PumpUntil([&] { return transfer->IsDone(); }));
  rt->Frames(3);
  EXPECT_EQ(transfer->StatusCode(), 401);
  EXPECT_EQ(finished, 1) << "the transfer's own end does not finish the request again";
  EXPECT_EQ(r->StatusCode, 499);
  EXPECT_FALSE(assets.IsDownloadingResource("slow"));
  // The interrupted download leaves nothing behind, not even the folder made for it.
  EXPECT_FALSE(ExistsCached("AssetBundles"));
}

TEST_F(ServiceTest, LoadFailuresCarryTheirStatus) {
  server.Serve("/cdn/notimage", "plain text, not an image", "text/plain");
  auto& assets = StartService(Config(R"([
      {"identifier": "missing", "defaultVariant": {"serverRelativePath": "../status/404"}},
      {"identifier": "broken", "defaultVariant": {"serverRelativePath": "../status/503"}},
      {"identifier": "text", "defaultVariant": {"serverRelativePath": "notimage"}}])"));
  struct Case {
    std::string resource;
    std::int32_t status;
    std::string error;
  };
  // Server errors are reduced to their class, 404 to 400 and 503 to 500, while the message keeps
  // the exact code. The text file keeps 200 because its transfer succeeded and only turning it
  // into a texture failed.
  const Case cases[] = {
      {"missing", 400, "The remote server returned an error: (404) Not Found."},
      {"broken", 500, "The remote server returned an error: (503) Service Unavailable."},
      {"text", 200, std::string(AssetsService::kTextureNotLoadable)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    auto r = assets.LoadTexture(c.resource);
    WaitDone(r);
    EXPECT_FALSE(r->IsSuccessful);
    EXPECT_EQ(r->StatusCode, c.status);
    EXPECT_EQ(r->Error, c.error);
    EXPECT_EQ(r->LoadedTexture(), nullptr);
    EXPECT_TRUE(console().Contains("Asset request finished with an error: \"" + c.error + "\"."));
  }
}

TEST_F(ServiceTest, LegacyCachePathIsMovedToTheVariantPath) {
  // The older layout names the file after its server path, img/logo.png, instead of the
  // identifier. It matches no path of the current layout, yet the startup cleanup must not discard
  // it as undefined.
  WriteCached("AssetBundles/img/logo.png", MakePng(2, 3, 0x0000ffff));
  // Version 2 equals what the configuration requires, so the moved file counts as current and no
  // download follows.
  WriteCached("AssetBundles/img/logo.png.meta", AssetMetadata{2, std::nullopt, ""}.ToJson());
  auto& assets = StartService(Config(kLogo));
  auto r = assets.LoadTexture("logo");
  WaitDone(r);
  ASSERT_TRUE(r->IsSuccessful) << r->Error;
  EXPECT_EQ(r->LoadedTexture()->height(), 3);
  EXPECT_TRUE(console().Contains("Moving resource \"logo\" to the new path..."));
  EXPECT_TRUE(Cache::ContainsFile("AssetBundles/logo"));
  EXPECT_FALSE(ExistsCached("AssetBundles/img"));
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(ServiceTest, HousekeepingRemovesUndefinedResourcesAndStaleTemporaryFiles) {
  // The meta file is named after the path without the extension: Temp/old_1.mp4 goes with
  // Temp/old_1.meta. The extension is recorded inside it, so the data file can be found from
  // there.
  auto cache = [&](const std::string& p, const std::string& ext = "") {
    WriteCached(p + ext, "data");
    WriteCached(p + ".meta", AssetMetadata{1, std::nullopt, ext}.ToJson());
  };
  cache("AssetBundles/logo");
  cache("AssetBundles/cars/high");
  cache("AssetBundles/gone");
  cache("Temp/old_1", ".mp4");
  cache("Temp/recent_2");
  cache("Temp/older_3");
  // The ages lie on both sides of the default retention: 6 days is kept, 8 and 30 are removed.
  // Only the data file's access time is set, and its meta file must go along with it.
  SetAccessedDaysAgo("Temp/old_1.mp4", 8);
  SetAccessedDaysAgo("Temp/recent_2", 6);
  SetAccessedDaysAgo("Temp/older_3", 30);
  StartService(Config(R"([{"identifier": "logo"},
      {"identifier": "cars", "variants": [{"identifier": "low"}, {"identifier": "high"}]}])"));
  EXPECT_TRUE(Cache::ContainsFile("AssetBundles/logo"));
  // Kept because the configuration defines the variant \"high\"; a cached file stays only if both
  // its resource and its variant are still known.
  EXPECT_TRUE(Cache::ContainsFile("AssetBundles/cars/high"));
  EXPECT_FALSE(ExistsCached("AssetBundles/gone"));
  EXPECT_FALSE(ExistsCached("AssetBundles/gone.meta"));
  EXPECT_TRUE(console().Contains("Removed undefined assets resource from the cache: AssetBundles/gone"));
  EXPECT_FALSE(ExistsCached("Temp/old_1.mp4"));
  EXPECT_FALSE(ExistsCached("Temp/old_1.meta"));
  EXPECT_FALSE(ExistsCached("Temp/older_3"));
  EXPECT_TRUE(Cache::ContainsFile("Temp/recent_2"));
  EXPECT_TRUE(console().Contains("Removed unused assets temporary file from the cache: Temp/old_1.mp4"));
}

TEST_F(ServiceTest, HousekeepingFollowsTheConfiguredRetention) {
  WriteCached("Temp/a_1", "x");
  WriteCached("Temp/a_1.meta", AssetMetadata{1, std::nullopt, ""}.ToJson());
  // Two days would be within the default retention, as the 6-day file above shows, so the removal
  // can only come from the configured value of 1.
  SetAccessedDaysAgo("Temp/a_1", 2);
  StartService(Config("[]", R"(, "temporaryResourcesRetention": 1)"));
  EXPECT_FALSE(ExistsCached("Temp/a_1"));
}

TEST_F(ServiceTest, BundlesLoadFromCacheThenFromMemory) {
  const std::string png = MakePng(2, 2, 0x11223344);
  server.Serve("/cdn/b/cars", MakeBundle({{"bundle.json", R"({"name": "cars"})"}, {"red.png", png}, {"cfg/x.txt", "hi"}}),
               "application/zip");
  server.Serve("/cdn/b/junk", "not a zip", "application/zip");
  auto& assets = StartService(Config(R"([
      {"identifier": "cars", "defaultVariant": {"serverRelativePath": "b/cars", "resourceName": "cars"}},
      {"identifier": "junk", "defaultVariant": {"serverRelativePath": "b/junk"}}])"));
  std::vector<float> progress;
  auto r = assets.LoadBundle("cars", std::nullopt, nullptr, [&](IBundleRequest& b) { progress.push_back(b.Progress()); });
  WaitDone(r);
  ASSERT_TRUE(r->IsSuccessful) << r->Error;
  ASSERT_TRUE(r->Bundle());
  EXPECT_EQ(r->Bundle()->name(), "cars");
  // The names come back sorted, not in the order they were packed, and bundle.json is not listed
  // as an asset.
  EXPECT_EQ(r->Bundle()->GetAllAssetNames(), (std::vector<std::string>{"cfg/x.txt", "red.png"}));
  EXPECT_EQ(r->Bundle()->LoadTexture("red.png")->GetPixel(0, 0), 0x11223344u);
  EXPECT_FALSE(progress.empty());

  auto fromMemory = assets.LoadBundle("cars");
  EXPECT_TRUE(fromMemory->IsDone);
  // The second request returns the very same bundle object, so the two requests share it and
  // unloading it affects both.
  EXPECT_EQ(fromMemory->Bundle(), r->Bundle());
  EXPECT_TRUE(console().Contains("Loading asset bundle \"cars\" from memory..."));

  auto junk = assets.LoadBundle("junk");
  WaitDone(junk);
  EXPECT_FALSE(junk->IsSuccessful);
  // The download itself went through, hence 200; the failure lies in opening the bytes as a bundle
  // and shows only in the error text.
  EXPECT_EQ(junk->StatusCode, 200);
  EXPECT_EQ(junk->Error, AssetsService::kBundleNotLoadable);
  // Loaded bundles are registered for the whole process, not per service, so they are unloaded
  // here to keep them out of later tests.
  AssetBundle::UnloadAllAssetBundles();
}

TEST_F(ServiceTest, ShutdownDuringBundleLoadUnloadsIt) {
  // The bundle calls itself \"parked\" while the resource is \"cars\"; the registry is searched by
  // the bundle's own name at the end.
  WriteCached("AssetBundles/cars", MakeBundle({{"bundle.json", R"({"name": "parked"})"}, {"a", "b"}}));
  WriteCached("AssetBundles/cars.meta", AssetMetadata{1, std::nullopt, ""}.ToJson());
  auto& assets = StartService(Config(R"([{"identifier": "cars"}])"));
  auto r = assets.LoadBundle("cars");
  auto* bundleRequest = dynamic_cast<BundleRequest*>(r.get());
  ASSERT_NE(bundleRequest, nullptr);
  // A separate hold on the background load, taken before shutdown, so that its end can still be
  // observed after the request has let go of it.
  auto loading = bundleRequest->loading;
  ASSERT_TRUE(loading);
  // Shuts the core down with the load unfinished. The `assets` reference must not be used from
  // here on; only the request and the load are looked at.
  Norvel::Core::Deinitialize();
  // Waits for both, because the load may complete after the request has been stopped. Checking the
  // registry earlier could miss a bundle that is registered late and never unloaded.
  ASSERT_TRUE(PumpUntil([&] { return r->IsDone && loading->isDone(); }));
  EXPECT_FALSE(r->IsSuccessful);
  EXPECT_EQ(r->Bundle(), nullptr);
  EXPECT_EQ(r->Error, AssetsService::kBundleLoadStopped);
  EXPECT_EQ(AssetBundle::GetLoaded("parked"), nullptr);
}

}  // namespace
}  // namespace assets_test
