// The cache, the downloader and the bundles against servers and files that lie or break: archives that
// understate their sizes, empty answers, endless or oversized transfers, runs killed mid-download, paths
// that climb out of the cache, and requests that would be told of a version they did not get.
#include "AssetsTestSupport.h"

#include "framework/assets/AssetBundle.h"
#include "framework/assets/AssetFileDownloadRequest.h"
#include "framework/assets/AssetsService.h"
#include "framework/assets/AssetsUtility.h"
#include "framework/assets/Cache.h"
#include "framework/assets/FileDownloadRequest.h"
#include "framework/core/Core.h"

#include <sys/stat.h>

#include <fstream>

using namespace Norvel::Assets;
using Norvel::Utility::TargetDirectory;
using Norvel::Web::FileDownloadRequest;

namespace assets_test {
namespace {

namespace fs = std::filesystem;

// Adds to the common fixture a service configuration, a folder outside the cache, backdated files
// and a server answer that can be held back. Tests use the gate to look at the cache while a
// transfer is still running.
class HostileTest : public AssetsTest {
 protected:
  // The unpack limit and the loaded bundles are static state that would carry over into the next
  // test, so they are reset here, before the common teardown.
  void TearDown() override {
    AssetBundle::SetMaxUnpackedBytes(0);
    AssetBundle::UnloadAllAssetBundles();
    std::error_code ec;
    // The folder lies beside the persistent folder, so it needs its own removal. The error code
    // overload keeps a failed removal from throwing.
    if (!outside_.empty()) fs::remove_all(outside_, ec);
    AssetsTest::TearDown();
  }

  // `resources` is a JSON array and `extra` is pasted right behind it, so it must begin with a
  // comma. For example "[]" with `, "transferTimeLimit": 1000` puts the setting inside CoreAssets,
  // which the final braces close together with the root.
  std::string Config(const std::string& resources, const std::string& extra = "") {
    return R"({"CoreAssets": {"timeout": 5000, "serverConfig": {"url": ")" + server.Url("/cdn") +
           R"("}, "resources": )" + resources + extra + "}}";
  }

  struct Result {
    int succeeded = 0;
    int failed = 0;
    std::shared_ptr<IAssetFileDownloadRequest> request;
  };
  // Starts a temporary download through the service and returns a copy of what its handlers
  // reported.
  Result DownloadTemporary(IAssetsService& assets, const std::string& url, std::uint32_t version = 1) {
    // The handlers share ownership of the result, so one that runs after this method has returned
    // still writes into live memory.
    auto result = std::make_shared<Result>();
    assets.DownloadTemporaryResource(
        url, version, nullptr,
        [result](const auto& r) {
          ++result->succeeded;
          result->request = r;
        },
        [result](const auto& r) {
          ++result->failed;
          result->request = r;
        });
    EXPECT_TRUE(PumpUntil([&] { return result->succeeded + result->failed > 0; })) << url;
    // The extra frames give a wrong second handler call time to be counted before the copy is
    // made.
    rt->Frames(3);
    return *result;
  }

  // A sibling folder of the persistent folder: what "../<name>" reaches from inside it.
  fs::path Outside() {
    // Created on first use and named after the persistent folder, so that the path can be built
    // from that name and teardown knows whether there is something to remove.
    if (outside_.empty()) {
      outside_ = persistent().parent_path() / ("outside-" + persistent().filename().string());
      fs::create_directories(outside_);
    }
    return outside_;
  }
  // Calls Outside(), so the folder exists by the time the path is used. A refusal then cannot be
  // explained by a missing folder.
  std::string OutsideRelative(const std::string& rest) {
    return "../" + Outside().filename().string() + "/" + rest;
  }

  // Sets a file's access and modification times to `seconds` ago.
  void SetWrittenSecondsAgo(const std::string& relativePath, int seconds) {
    const auto when = std::chrono::system_clock::now() - std::chrono::seconds(seconds);
    // The first entry is the access time and the second the modification time; both get the same
    // whole second.
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::chrono::system_clock::to_time_t(when);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // In a helper, a failed assertion leaves just the helper and not the calling test.
    ASSERT_EQ(::utimensat(AT_FDCWD, (persistent() / relativePath).c_str(), times, 0), 0) << relativePath;
  }

  // Serves the first half of `body` at once (or nothing, without `halfFirst`) and the rest once `Open()`
  // is called.
  void ServeGated(const std::string& path, std::string body, std::string type, bool halfFirst = true) {
    server.server().Get(path, [this, body = std::move(body), type = std::move(type), halfFirst](
                                  const httplib::Request&, httplib::Response& res) {
      // Counted before the answer is held back, so a test that sees the count rise knows that its
      // request has reached the server.
      ++gateWaiting_;
      // The provider runs after this handler has returned, so it takes its own copy of the body.
      // It is called again with a growing offset until the whole size has been sent.
      res.set_content_provider(
          body.size(), type,
          [this, body, halfFirst](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // With 100000 bytes the first call sends 50000 and the second, at offset 50000, waits
            // for the gate before it sends the rest. Without `halfFirst` half is 0, so the first
            // call already waits.
            const std::size_t half = halfFirst ? body.size() / 2 : 0;
            if (offset < half) return sink.write(body.data(), half);
            std::unique_lock lock(gateMutex_);
            // The condition covers both a spurious wakeup and a gate that was opened before the
            // wait began.
            gateCv_.wait(lock, [this] { return gateOpen_; });
            return sink.write(body.data() + offset, body.size() - offset);
          });
    });
  }
  // The gate stays open for the rest of the test, so later gated answers go straight through. A
  // test that uses ServeGated has to call this for the body to be completed.
  void Open() {
    {
      std::lock_guard lock(gateMutex_);
      gateOpen_ = true;
    }
    // Notifying after the lock is released lets the woken server thread take the mutex without
    // waiting for this one.
    gateCv_.notify_all();
  }
  int gateWaiting() const { return gateWaiting_.load(); }

 private:
  fs::path outside_;
  std::mutex gateMutex_;
  std::condition_variable gateCv_;
  // Guarded by gateMutex_, since the test sets it while server threads read it.
  bool gateOpen_ = false;
  // Atomic because server threads increment it while the test thread polls it without the mutex.
  std::atomic<int> gateWaiting_{0};
};

// Rewrites every size an archive declares for its entries' unpacked bytes (local headers and central
// directory) to `declared`; the CRCs stay right, so only the sizes lie.
std::string WithDeclaredSizes(std::string zip, std::uint32_t declared) {
  // Writes the value with its low byte first, as ZIP headers store it: 1 becomes the bytes 01 00
  // 00 00.
  auto put32 = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((declared >> (8 * i)) & 0xFF);
  };
  // 46 bytes is the fixed part of a central directory header, so the bound keeps both writes
  // inside the string. The local headers come earlier in the archive and are covered by it too.
  for (std::size_t i = 0; i + 46 <= zip.size(); ++i) {
    // The unpacked size is at offset 22 in a local header and at offset 24 in a central directory
    // header. Both must be changed, or the two records would contradict each other.
    if (zip.compare(i, 4, "PK\x03\x04") == 0) put32(i + 22);
    if (zip.compare(i, 4, "PK\x01\x02") == 0) put32(i + 24);
  }
  return zip;
}

TEST_F(HostileTest, BundleUnpackLimitCountsTheBytesReallyInflated) {
  // Three entries of 307200 bytes make 921600, which is above the limit of 819200 and below
  // 1048576.
  const std::string zeros(300 * 1024, '\0');
  const std::string truthful = MakeBundle({{"a.bin", zeros}, {"b.bin", zeros}, {"c.bin", zeros}});
  const std::string lying = WithDeclaredSizes(truthful, 1);
  // The archive is far smaller than its content, so looking at the file size could not stand in
  // for counting the unpacked bytes.
  ASSERT_LT(lying.size(), 10000u) << "zeros pack small";
  struct Case {
    std::string name;
    std::string archive;
    std::uint64_t limit;
    bool loads;
    std::string errorPart;
  };
  // The two error texts differ on purpose. Truthful sizes give the exact total, while for lying
  // ones it is only known that the limit was passed: two entries make 614400 bytes and the third
  // goes over 819200.
  const Case cases[] = {
      {"truthful, within the limit", truthful, 1 << 20, true, ""},
      {"truthful, above the limit", truthful, 800 * 1024, false, "unpacks to 921600 bytes"},
      // Each entry is far below the limit; together they pass it, although they declare 3 bytes in all.
      {"lying, above the limit", lying, 800 * 1024, false, "unpacks to more than 819200 bytes"},
      {"lying, within the limit", lying, 1 << 20, true, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit applies at loading, so it is set before the bundle is opened.
    AssetBundle::SetMaxUnpackedBytes(c.limit);
    // Each case gets its own file name, so no case loads a path that an earlier one has used.
    const fs::path file = WriteCached("bundles/b" + std::to_string(n++), c.archive);
    std::string error;
    auto bundle = AssetBundle::LoadFromFile(file, &error);
    EXPECT_EQ(bundle != nullptr, c.loads) << error;
    if (bundle) {
      // Also holds for the lying archive, whose entry declares 1 byte yet must come back with its
      // full 307200.
      EXPECT_EQ(bundle->LoadAssetBytes("c.bin")->size(), zeros.size());
      bundle->Unload();
    } else {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
  }
}

// A 204 and a 200 with an empty body both count as success by HTTP status alone, yet both must end
// as 500. Otherwise an empty file would be cached as up to date.
TEST_F(HostileTest, AnswerWithoutContentIsAFailedDownloadAndNothingIsCached) {
  server.server().Get("/cdn/no-content.png",
                      [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.Serve("/cdn/empty.png", "", "image/png");
  auto& assets = StartService(
      Config(R"([{"identifier": "logo", "defaultVariant": {"serverRelativePath": "empty.png"}}])"));
  for (const std::string path : {"/cdn/no-content.png", "/cdn/empty.png"}) {
    SCOPED_TRACE(path);
    const std::string url = server.Url(path);
    // The count is taken before both downloads of this URL, so an increase of 2 means that each
    // went to the server.
    const int before = server.requests();
    Result first = DownloadTemporary(assets, url);
    EXPECT_EQ(first.succeeded, 0);
    ASSERT_EQ(first.failed, 1);
    EXPECT_EQ(first.request->StatusCode(), 500);
    EXPECT_NE(first.request->Error().find("without content"), std::string::npos) << first.request->Error();
    const std::string p = AssetsUtility::GetTemporaryCacheBasePath(url);
    // These are the names a download can use: the bare path, the one with its extension, the meta
    // file and the part file.
    for (const std::string suffix : {"", ".png", ".meta", ".part"})
      EXPECT_FALSE(ExistsCached(p + suffix)) << suffix;
    EXPECT_FALSE(assets.IsTemporaryResourceUpToDate(url, 1));
    // Nothing poisoned: the next load asks the server again.
    DownloadTemporary(assets, url);
    EXPECT_EQ(server.requests(), before + 2);
  }
  // A configured resource answered with an empty body is not up to date either.
  auto texture = assets.LoadTexture("logo");
  ASSERT_TRUE(PumpUntil([&] { return texture->IsDone; }));
  EXPECT_FALSE(texture->IsSuccessful);
  EXPECT_EQ(texture->StatusCode, 500);
  EXPECT_FALSE(assets.IsResourceUpToDate("logo"));
  // The meta file is named after the identifier "logo" and not after the server path "empty.png".
  EXPECT_FALSE(ExistsCached("AssetBundles/logo.meta"));
}

TEST_F(HostileTest, DownloadsWriteAPartFileAndNameItOnlyWhenComplete) {
  const std::string body = testhttp::Payload(100000, 5);
  // The first 50000 bytes arrive at once and the rest waits, which keeps the transfer half done
  // while the cache is examined.
  ServeGated("/cdn/clip.mp4", body, "video/mp4");
  auto& assets = StartService(Config("[]"));
  const std::string url = server.Url("/cdn/clip.mp4");
  const std::string p = AssetsUtility::GetTemporaryCacheBasePath(url);
  int ok = 0;
  // No failure handler is given; a failed download would leave ok at 0 and show as a failed wait
  // below.
  assets.DownloadTemporaryResource(
      url, 1, nullptr, [&](const auto&) { ++ok; }, nullptr);
  // Waits for bytes in the part file and not just for its existence, so the checks below see a
  // transfer that has really begun to write.
  ASSERT_TRUE(PumpUntil(
      [&] { return ExistsCached(p + ".part") && fs::file_size(persistent() / (p + ".part")) > 0; }));
  EXPECT_FALSE(ExistsCached(p));
  EXPECT_FALSE(ExistsCached(p + ".mp4"));
  EXPECT_FALSE(assets.IsTemporaryResourceUpToDate(url, 1));
  Open();
  ASSERT_TRUE(PumpUntil([&] { return ok > 0; }));
  EXPECT_EQ(ReadCached(p + ".mp4"), body);
  EXPECT_FALSE(ExistsCached(p + ".part"));
  // The bare path must be free as well, since the finished file carries the extension.
  EXPECT_FALSE(ExistsCached(p));
  EXPECT_TRUE(assets.IsTemporaryResourceUpToDate(url, 1));
}

TEST_F(HostileTest, HousekeepingRemovesFilesWithoutMetaLeftByEarlierRuns) {
  // Left by a killed run: part files, a data file whose meta file never came, a meta writer's temporary.
  const std::vector<std::string> stale = {"Temp/clip_5.part", "AssetBundles/cars.part",
                                          "AssetBundles/deep/x/y", "Temp/ok_1.meta.tmp-999999-0"};
  // An hour back puts these files before the start of this run, which marks them as leftovers and
  // not as work in progress.
  for (const auto& f : stale) {
    WriteCached(f, std::string(1000, 'x'));
    SetWrittenSecondsAgo(f, 3600);
  }
  // Kept: cached items of earlier runs, with their meta files, and a part file of this run.
  WriteCached("Temp/ok_1.mp4", "video");
  WriteCached("Temp/ok_1.meta", AssetMetadata{1, "video/mp4", ".mp4"}.ToJson());
  WriteCached("AssetBundles/cars", "bundle");
  WriteCached("AssetBundles/cars.meta", AssetMetadata{1, std::nullopt, ""}.ToJson());
  // The cached items are made just as old as the stale ones, so it is their meta files that keep
  // them and not their age.
  for (const std::string f :
       {"Temp/ok_1.mp4", "Temp/ok_1.meta", "AssetBundles/cars", "AssetBundles/cars.meta"})
    SetWrittenSecondsAgo(f, 3600);
  // Keeps its fresh time on purpose: it has no meta file either, and its recent time is what
  // protects it.
  WriteCached("Temp/now_2.part", "in flight");
  // Starting the service runs the housekeeping, so the files above have to be in place first.
  StartService(Config(R"([{"identifier": "cars"}])"));
  for (const auto& f : stale) {
    EXPECT_FALSE(ExistsCached(f)) << f;
    EXPECT_TRUE(
        console().Contains("Removed a cache file without meta file (left by an interrupted download): " + f))
        << f;
  }
  EXPECT_FALSE(ExistsCached("AssetBundles/deep")) << "emptied folders go too";
  EXPECT_TRUE(Cache::ContainsFile("AssetBundles/cars"));
  EXPECT_TRUE(ExistsCached("Temp/ok_1.mp4"));
  EXPECT_TRUE(ExistsCached("Temp/ok_1.meta"));
  EXPECT_TRUE(ExistsCached("Temp/now_2.part"));
}

TEST_F(HostileTest, WildRetentionValuesDoNotOverflowTheHousekeeping) {
  // A century and more would overflow the clock's nanoseconds (undefined; the sanitizer build stops on it).
  for (const std::string retention : {"2147483647", "-5"}) {
    SCOPED_TRACE(retention);
    WriteCached("Temp/a_1", "x");
    WriteCached("Temp/a_1.meta", AssetMetadata{1, std::nullopt, ""}.ToJson());
    // One day of age is more than the zero days that -5 stands for, and far less than the huge
    // value, so the two settings give opposite results for the same file.
    SetAccessedDaysAgo("Temp/a_1", 1);
    StartService(Config("[]", R"(, "temporaryResourcesRetention": )" + retention));
    // Kept for ever, or (a negative count of days being none) removed at once.
    EXPECT_EQ(ExistsCached("Temp/a_1"), retention != "-5");
    // Takes down the running service, so that the next pass starts one with the other retention.
    Norvel::Core::ResetForTests();
  }
}

TEST_F(HostileTest, TransfersHaveAnOverallTimeLimitAndASizeLimitPerKind) {
  // One byte every 100 ms, for as long as the client listens: never stalled, never finished.
  server.server().Get("/cdn/trickle.mp4", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("video/mp4", [](std::size_t, httplib::DataSink& sink) {
      // A byte this often keeps the idle timeout of 5000 ms from firing, so it takes the overall
      // limit of 1000 ms to end the transfer. About ten bytes arrive by then, far below the size
      // limit.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return sink.write("x", 1);
    });
  });
  const std::string big = testhttp::Payload(5000);
  server.Serve("/cdn/big.bin", big, "application/octet-stream");
  server.server().Get("/cdn/big-chunked.bin", [big](const httplib::Request&, httplib::Response& res) {
    // A chunked answer announces no length, so the size can be judged only while bytes arrive. In
    // pieces of 500 bytes, the third one passes the limit of 1000.
    res.set_chunked_content_provider(
        "application/octet-stream", [big](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= big.size()) {
            sink.done();
            return true;
          }
          return sink.write(big.data() + offset, std::min<std::size_t>(500, big.size() - offset));
        });
  });
  auto& assets =
      StartService(Config(R"([{"identifier": "big", "defaultVariant": {"serverRelativePath": "big.bin"}},
                                         {"identifier": "ok", "defaultVariant": {"serverRelativePath": "big-chunked.bin"}}])",
                          R"(, "transferTimeLimit": 1000, "maxTemporaryDownloadBytes": 1000,
                                         "maxResourceDownloadBytes": 2000)"));
  struct Case {
    std::string name;
    std::string path;
    int downloaderStatus;
    int assetsStatus;
    std::string errorPart;
  };
  // Running out of time is status 2, the same as a stall, while a body that is too large is 400
  // whether it is announced or found out on the way.
  const Case cases[] = {
      {"endless trickle", "/cdn/trickle.mp4", 2, 2, "longer than its limit of 1000 ms"},
      {"announced too large", "/cdn/big.bin", 400, 400, "larger than the limit of 1000 bytes"},
      {"found too large while arriving", "/cdn/big-chunked.bin", 400, 400,
       "larger than the limit of 1000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = server.Url(c.path);
    Result r = DownloadTemporary(assets, url);
    ASSERT_EQ(r.failed, 1);
    EXPECT_EQ(r.request->StatusCode(), c.assetsStatus);
    EXPECT_NE(r.request->Error().find(c.errorPart), std::string::npos) << r.request->Error();
    auto* impl = dynamic_cast<AssetFileDownloadRequest*>(r.request.get());
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(impl->fileDownloadRequest().StatusCode(), c.downloaderStatus);
    const std::string p = AssetsUtility::GetTemporaryCacheBasePath(url);
    EXPECT_FALSE(ExistsCached(p + ".part"));
    EXPECT_FALSE(ExistsCached(p + ".meta"));
  }
  // Configured resources have their own limit: 5000 bytes pass 1000 for temporary files but not 2000.
  int ok = 0, failed = 0;
  std::shared_ptr<IAssetFileDownloadRequest> got;
  // No variant is named, so the default one with its path "big.bin" is fetched.
  assets.DownloadResource(
      "big", std::nullopt, nullptr, [&](const auto&) { ++ok; },
      [&](const auto& r) {
        ++failed;
        got = r;
      });
  ASSERT_TRUE(PumpUntil([&] { return ok + failed > 0; }));
  ASSERT_EQ(failed, 1);
  // The number in the text shows which limit was used: 2000 belongs to resources, 1000 to
  // temporary files.
  EXPECT_NE(got->Error().find("larger than the limit of 2000 bytes"), std::string::npos) << got->Error();
}

TEST_F(HostileTest, TransferLimitsAllowWhatTheyShould) {
  // 1500 bytes is above the temporary limit and equal to the resource limit, so success proves
  // both that the right limit was applied and that it is inclusive.
  const std::string body = testhttp::Payload(1500);
  server.Serve("/cdn/file.bin", body, "application/octet-stream");
  auto& assets =
      StartService(Config(R"([{"identifier": "file", "defaultVariant": {"serverRelativePath": "file.bin"}}])",
                          R"(, "maxTemporaryDownloadBytes": 1000, "maxResourceDownloadBytes": 1500)"));
  int ok = 0;
  assets.DownloadResource(
      "file", std::nullopt, nullptr, [&](const auto&) { ++ok; }, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return ok > 0; }));
  EXPECT_EQ(ReadCached("AssetBundles/file"), body) << "exactly at the limit is accepted";
}

TEST_F(HostileTest, LowLevelCacheCallsStayInsideTheCache) {
  WriteCached("x", "inside");
  const AssetMetadata meta{1, std::nullopt, ""};
  const fs::path outside = Outside();
  // The outside files really exist and this one holds valid metadata, so a refused load cannot be
  // mistaken for a missing or unreadable file.
  std::ofstream(outside / "y.meta") << meta.ToJson();
  std::ofstream(outside / "data") << "outside data";
  // These folders are empty, so the tidying call below would remove them if it followed the path.
  fs::create_directories(outside / "d/sub");
  std::ofstream(outside / "z") << "z";

  EXPECT_FALSE(Cache::SaveFileMeta(meta, OutsideRelative("x.meta")));
  EXPECT_FALSE(fs::exists(outside / "x.meta"));
  EXPECT_FALSE(Cache::SaveFileMeta(meta, (outside / "abs.meta").string()));
  EXPECT_FALSE(fs::exists(outside / "abs.meta"));
  EXPECT_FALSE(Cache::LoadFileMeta(OutsideRelative("y.meta")));
  // Only the parents of the path matter here, so x itself need not exist.
  Cache::RemoveEmptyParentDirectories(OutsideRelative("d/sub/x"), TargetDirectory::PersistentDataPath);
  EXPECT_TRUE(fs::is_directory(outside / "d/sub"));
  EXPECT_TRUE(Cache::GetFilesInDirectory("..").empty());
  EXPECT_TRUE(Cache::GetFilesInDirectory(OutsideRelative("")).empty());
  // The file z outside has no meta file, which makes it just what this sweep would delete if it
  // accepted "..".
  EXPECT_TRUE(Cache::RemoveDataFilesWithoutMeta("..", std::chrono::system_clock::now()).empty());
  EXPECT_TRUE(fs::exists(outside / "z"));
  Cache::DeleteFile(OutsideRelative("data"), true);
  EXPECT_TRUE(fs::exists(outside / "data"));
  EXPECT_FALSE(Cache::ContainsFile(OutsideRelative("data")));
  EXPECT_TRUE(console().Contains("Refusing the cache path"));

  server.Serve("/f", "downloaded", "text/plain");
  // Covers a path into the sibling folder, one directly beside the persistent folder, and an
  // absolute one.
  for (const std::string& destination : {OutsideRelative("f"), std::string("../f"), std::string("/tmp/f")}) {
    SCOPED_TRACE(destination);
    auto d =
        FileDownloadRequest::Create(server.Url("/f"), destination, TargetDirectory::PersistentDataPath, 5000);
    // Handlers then need no main thread frame, and since the refusal happens inside StartDownload,
    // the count can be checked right after it.
    d->DispatchEventsInMainThread = false;
    int failed = 0;
    d->Failed.Add([&] { ++failed; });
    d->StartDownload();
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(d->StatusCode(), 100);
    EXPECT_NE(d->Error().find("Refusing the download destination"), std::string::npos) << d->Error();
  }
  EXPECT_FALSE(fs::exists(outside / "f"));
  // The destination is refused before the server is contacted.
  EXPECT_EQ(server.requests(), 0);
  EXPECT_EQ(ReadCached("x"), "inside");
}

TEST_F(HostileTest, FailedPlainDownloadTakesAwayTheFoldersItMade) {
  auto d = FileDownloadRequest::Create(server.Url("/status/404"), "Plain/sub/x",
                                       TargetDirectory::PersistentDataPath, 5000);
  // Atomic, because with main thread dispatch switched off the handler may run on another thread
  // while the test polls.
  std::atomic<int> failed{0};
  d->DispatchEventsInMainThread = false;
  d->Failed.Add([&] { ++failed; });
  d->StartDownload();
  ASSERT_TRUE(PumpUntil([&] { return failed.load() > 0; }));
  EXPECT_EQ(d->StatusCode(), 400);
  // Checked as soon as Failed has been seen, so the folders must be removed before that event is
  // raised.
  EXPECT_FALSE(ExistsCached("Plain"));
  // A folder that was there before stays.
  fs::create_directories(persistent() / "Kept");
  auto e = FileDownloadRequest::Create(server.Url("/status/500"), "Kept/x",
                                       TargetDirectory::PersistentDataPath, 5000);
  e->DispatchEventsInMainThread = false;
  e->Failed.Add([&] { ++failed; });
  e->StartDownload();
  // The counter still holds the first failure, so the second one is reached above 1.
  ASSERT_TRUE(PumpUntil([&] { return failed.load() > 1; }));
  EXPECT_TRUE(fs::is_directory(persistent() / "Kept"));
}

TEST_F(HostileTest, AFileInTheCacheFoldersPlaceIsNamedInTheError) {
  server.Serve("/f", "downloaded", "text/plain");
  fs::create_directories(persistent());
  // A regular file takes the name that the download needs as a folder, so the folder cannot be
  // created.
  std::ofstream(persistent() / "Temp") << "not a folder";
  ASSERT_TRUE(fs::is_regular_file(persistent() / "Temp"));
  auto d = FileDownloadRequest::Create(server.Url("/f"), "Temp/clip_1", TargetDirectory::PersistentDataPath, 5000);
  std::atomic<int> failed{0};
  d->DispatchEventsInMainThread = false;
  d->Failed.Add([&] { ++failed; });
  d->StartDownload();
  ASSERT_TRUE(PumpUntil([&] { return failed.load() > 0; }));
  // The text must name the full path of the blocking file, so that the reader of a log knows which
  // one to remove.
  EXPECT_NE(d->Error().find((persistent() / "Temp").string() + " is a file, not a folder"), std::string::npos)
      << d->Error();
  EXPECT_TRUE(fs::is_regular_file(persistent() / "Temp")) << "left as it was";
}

TEST_F(HostileTest, ADownloadSurvivesItsEmptyFolderBeingTidiedAwayBeforeItsFirstByte) {
  // What a failing download of the same folder does on its way out.
  ServeGated("/slow", "all the bytes", "text/plain", false);
  auto d = FileDownloadRequest::Create(server.Url("/slow"), "Plain/sub/x",
                                       TargetDirectory::PersistentDataPath, 5000);
  d->DispatchEventsInMainThread = false;
  std::atomic<int> succeeded{0}, executed{0};
  d->Succeded.Add([&] { ++succeeded; });
  d->Executed.Add([&] { ++executed; });
  d->StartDownload();
  // The request has reached the server but no byte of the body has been sent, so the removal below
  // falls between the start and the first write.
  ASSERT_TRUE(PumpUntil([&] { return gateWaiting() > 0; }));
  fs::remove_all(persistent() / "Plain");
  Open();
  ASSERT_TRUE(PumpUntil([&] { return executed.load() > 0; }));  // raised after Succeded or Failed
  EXPECT_EQ(succeeded.load(), 1) << d->Error();
  // The folders were gone when the first byte came, so the file can be here only if the download
  // made them again.
  EXPECT_EQ(ReadCached("Plain/sub/x"), "all the bytes");
}

TEST_F(HostileTest, DeletingAVariantLeavesItsSiblingsAlone) {
  // The ".5" of the second variant looks like a file extension. Stripping it would turn "v1.5"
  // into "v1", the name of its sibling.
  auto& assets = StartService(
      Config(R"([{"identifier": "cars", "variants": [{"identifier": "v1"}, {"identifier": "v1.5"}]}])"));
  WriteCached("AssetBundles/cars/v1", "bundle v1");
  WriteCached("AssetBundles/cars/v1.meta", AssetMetadata{1, std::nullopt, ""}.ToJson());
  ASSERT_TRUE(assets.IsResourceUpToDate("cars", "v1"));
  // Nothing is cached for v1.5, so this call has nothing to delete and must not fall back to v1.
  assets.DeleteCachedResource("cars", "v1.5");
  EXPECT_TRUE(assets.IsResourceUpToDate("cars", "v1"));
  EXPECT_EQ(ReadCached("AssetBundles/cars/v1"), "bundle v1");
  // The same through the cache itself; a meta file that records the extension is still found.
  Cache::DeleteFile("AssetBundles/cars/v1.5", true);
  EXPECT_TRUE(Cache::ContainsFile("AssetBundles/cars/v1"));
  WriteCached("Temp/clip_3.mp4", "video");
  WriteCached("Temp/clip_3.meta", AssetMetadata{1, "video/mp4", ".mp4"}.ToJson());
  // Here the meta file records ".mp4", so the ending is a real extension and clip_3.meta goes
  // along with the data. The emptied Temp folder follows.
  Cache::DeleteFile("Temp/clip_3.mp4", true);
  EXPECT_FALSE(ExistsCached("Temp"));
  // Deleting the variant asked for still works.
  assets.DeleteCachedResource("cars", "v1");
  // With its last variant deleted, the folder of the resource goes as well.
  EXPECT_FALSE(ExistsCached("AssetBundles/cars"));
}

TEST_F(HostileTest, JoiningATemporaryDownloadForANewerVersionIsRefused) {
  ServeGated("/cdn/clip.mp4", "version one", "video/mp4");
  auto& assets = StartService(Config("[]"));
  const std::string url = server.Url("/cdn/clip.mp4");
  int firstOk = 0, sameOk = 0, newerFailed = 0, newerOk = 0;
  std::shared_ptr<IAssetFileDownloadRequest> refused;
  assets.DownloadTemporaryResource(
      url, 1, nullptr, [&](const auto&) { ++firstOk; }, nullptr);
  // From here the first download is known to be running, so the calls below meet it and do not
  // start their own.
  ASSERT_TRUE(PumpUntil([&] { return gateWaiting() > 0; }));
  // The same version joins the running download: its handler is called too, while the server still
  // sees one request.
  assets.DownloadTemporaryResource(
      url, 1, nullptr, [&](const auto&) { ++sameOk; }, nullptr);
  float progress = 0;
  // Joining would report version 1 as success to a caller who asked for 2, so the call fails at
  // once with 402. Its progress is still brought to 1.
  assets.DownloadTemporaryResource(
      url, 2, [&](float p) { progress = p; }, [&](const auto&) { ++newerOk; },
      [&](const auto& r) {
        ++newerFailed;
        refused = r;
      });
  ASSERT_EQ(newerFailed, 1) << "refused at once";
  EXPECT_EQ(refused->StatusCode(), 402);
  EXPECT_EQ(refused->Error(), AssetsService::kAlreadyDownloadingOlderVersion);
  EXPECT_FLOAT_EQ(progress, 1.f);
  // A texture load of the newer version is refused the same way.
  auto texture = assets.LoadTemporaryTexture(url, 2);
  EXPECT_TRUE(texture->IsDone);
  EXPECT_EQ(texture->StatusCode, 402);
  Open();
  // Both callers of version 1 finish from the one transfer; the frames after it would reveal a
  // late success for the refused call.
  ASSERT_TRUE(PumpUntil([&] { return firstOk + sameOk == 2; }));
  rt->Frames(3);
  EXPECT_EQ(newerOk, 0);
  // The cache holds version 1, so a request for version 2 still has to be made once this download
  // is over.
  EXPECT_TRUE(assets.IsTemporaryResourceUpToDate(url, 1));
  EXPECT_FALSE(assets.IsTemporaryResourceUpToDate(url, 2));
  EXPECT_EQ(server.requests(), 1);
}

}  // namespace
}  // namespace assets_test
