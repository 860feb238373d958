// Downloads into the cache against a real local server: stored layout by MIME type, every failure kind
// with its status and text, cleanup of partial files, cancel, and the request's one-shot rules.
#include "AssetsTestSupport.h"

#include "framework/assets/AssetFileDownloadRequest.h"
#include "framework/assets/AssetsUtility.h"
#include "framework/assets/Cache.h"
#include "framework/assets/FileDownloadRequest.h"
#include "framework/core/ThreadUtility.h"

using Norvel::Assets::AssetFileDownloadRequest;
using Norvel::Assets::AssetMetadata;
using Norvel::Assets::Cache;
using Norvel::Assets::IAssetFileDownloadRequest;
using Norvel::Utility::TargetDirectory;
using Norvel::Web::FileDownloadRequest;

namespace assets_test {
namespace {

// Counts what the handlers reported. Counters instead of flags make a second call visible.
struct Outcome {
  int succeeded = 0;
  int failed = 0;
  // Starts true and is combined with &=, so a single callback on another thread leaves it false
  // for good.
  bool onMainThread = true;
  std::vector<float> progress;
  std::shared_ptr<IAssetFileDownloadRequest> request;
};

class DownloadTest : public AssetsTest {
 protected:
  // Downloads `url` into the cache path `p` and waits for the handler.
  Outcome Download(const std::string& url, const std::string& p, std::uint32_t version = 1, int timeoutMs = 5000) {
    // The handlers write into this local by reference, so the outcome is complete only after the
    // wait below has seen one of them run.
    Outcome o;
    auto r = AssetFileDownloadRequest::Create(url, p, version, timeoutMs);
    auto check = [&o] { o.onMainThread &= Norvel::Utility::ThreadUtility::IsMainThread(); };
    r->StartDownload([&o, check](float v) { check(); o.progress.push_back(v); },
                     [&o, check](const std::shared_ptr<IAssetFileDownloadRequest>& x) { check(); ++o.succeeded; o.request = x; },
                     [&o, check](const std::shared_ptr<IAssetFileDownloadRequest>& x) { check(); ++o.failed; o.request = x; });
    // Either result ends the wait, so an unexpected failure shows up in the counts and does not
    // run into the time limit.
    EXPECT_TRUE(PumpUntil([&] { return o.succeeded + o.failed > 0; })) << url;
    rt->Frames(3);  // nothing more may arrive
    return o;
  }
};

// The data file is stored at p plus the extension for its MIME type, while the meta file is at p
// plus ".meta" without that extension. The meta file can therefore be found before the extension
// is known.
TEST_F(DownloadTest, StoredLayoutFollowsTheMimeType) {
  struct Case {
    std::string contentType;  // empty: no Content-Type header
    std::string extension;
    std::string metaMime;  // "null" when none
  };
  // The third case keeps the full header text in the meta file although it yields no extension, so
  // an unmatched type is still recorded.
  const Case cases[] = {
      {"video/mp4", ".mp4", "\"video/mp4\""},
      {"image/jpeg", ".jpg", "\"image/jpeg\""},
      {"text/html; charset=utf-8", "", "\"text/html; charset=utf-8\""},
      {"", "", "null"},
  };
  // cpp-httplib always sends a Content-Type; the answer without one comes from a raw server.
  const std::string bare = testhttp::Payload(70000, 3);
  // The payload is made with 3, the index of the last case, so it equals the body that the loop
  // builds for that case. Moving the case within the table would break the comparison.
  testhttp::RawServer noType("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bare.size()) +
                             "\r\nConnection: close\r\n\r\n" + bare);
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType);
    const std::string path = "/file" + std::to_string(i);
    const std::string body = testhttp::Payload(70000, i);
    server.Serve(path, body, c.contentType);
    // The case without a type goes to the raw server; what was just registered on the normal
    // server is then not requested.
    const std::string url = c.contentType.empty() ? noType.Url(path) : server.Url(path);
    const std::string p = "Temp/file" + std::to_string(i) + "_" + std::to_string(i);
    ++i;
    // Version 4 is not the default, so finding it in the meta file proves that the argument was
    // carried through.
    Outcome o = Download(url, p, 4);
    ASSERT_EQ(o.succeeded, 1);
    EXPECT_EQ(o.failed, 0);
    EXPECT_TRUE(o.onMainThread);
    ASSERT_TRUE(o.request);
    EXPECT_TRUE(o.request->IsDone());
    EXPECT_TRUE(o.request->IsSuccessful());
    EXPECT_EQ(o.request->StatusCode(), 0);
    // The location is relative to the cache and includes the extension, while DestinationPath is
    // the absolute path of the same file.
    EXPECT_EQ(o.request->DownloadedFileLocation(), p + c.extension);
    EXPECT_EQ(o.request->DestinationPath(), (persistent() / (p + c.extension)).string());
    EXPECT_EQ(ReadCached(p + c.extension), body);
    EXPECT_EQ(ReadCached(p + ".meta"),
              "{\"fileVersion\":4,\"mimeType\":" + c.metaMime + ",\"fileExtension\":\"" + c.extension + "\"}");
    // Without an extension p is itself the finished data file, so this check makes sense just for
    // the renamed ones.
    if (!c.extension.empty()) {
      EXPECT_FALSE(ExistsCached(p)) << "renamed, not copied";
    }
    ASSERT_FALSE(o.progress.empty());
    EXPECT_FLOAT_EQ(o.progress.back(), 1.f);
  }
}

// Each case reuses one cache path, so a case that left something behind would disturb the next.
// The folder is two levels deep to show that the cleanup climbs past the direct parent.
TEST_F(DownloadTest, FailuresEndInTheirStatusAndLeaveNothingCached) {
  testhttp::ClosingServer closing;
  const std::string fullDisk = "/disk-full";
  server.Serve(fullDisk, testhttp::Payload(200000), "video/mp4");
  struct Case {
    std::string name;
    std::string url;
    std::int32_t assetsStatus;
    std::int32_t downloaderStatus;
    std::string errorPart;  // a part of the error text
    // The stall case alone lowers this to 1000, and the same number must then appear in its error
    // text.
    int timeoutMs = 5000;
  };
  // A connection that closes before any answer counts as 400, while one that breaks off within the
  // body is the general error 1. A timeout is 2 and a full disk is 101.
  const Case cases[] = {
      {"not found", server.Url("/status/404"), 400, 400, "(404) Not Found"},
      {"server error", server.Url("/status/500"), 500, 500, "(500)"},
      {"wrong length", server.Url("/short/90000/3000"), 1, 1, "transfer closed"},
      {"closes early", closing.Url("/clip.mp4"), 400, 400, "Empty reply"},
      {"stalls mid-body", server.Url("/stall/90000/3000"), 2, 2, "No data received for 1000 ms", 1000},
      {"disk full", server.Url(fullDisk), 101, 101, "There is no space on the disk to download the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = "Temp/deep/clip_7";
    if (c.name == "disk full") {
      // The folder has to exist before the link can be put in it. The link must be gone afterwards
      // too, since the last check expects no Temp folder.
      std::filesystem::create_directories(persistent() / "Temp/deep");
      // The transfer writes into the part file: every write fails with ENOSPC.
      std::filesystem::create_symlink("/dev/full", persistent() / (p + ".part"));
    }
    Outcome o = Download(c.url, p, 1, c.timeoutMs);
    EXPECT_EQ(o.succeeded, 0);
    // An assertion, because the lines below use the request, which stays null unless a handler has
    // run.
    ASSERT_EQ(o.failed, 1);
    EXPECT_TRUE(o.onMainThread);
    EXPECT_TRUE(o.request->IsDone());
    EXPECT_FALSE(o.request->IsSuccessful());
    EXPECT_EQ(o.request->StatusCode(), c.assetsStatus);
    EXPECT_NE(o.request->Error().find(c.errorPart), std::string::npos) << o.request->Error();
    // The interface exposes the assets status alone. The status of the inner downloader is reached
    // through the concrete class.
    auto* impl = dynamic_cast<AssetFileDownloadRequest*>(o.request.get());
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(impl->fileDownloadRequest().StatusCode(), c.downloaderStatus);
    EXPECT_FALSE(ExistsCached(p));
    EXPECT_FALSE(ExistsCached(p + ".meta"));
    EXPECT_FALSE(ExistsCached("Temp")) << "empty folders go with the partial file";
  }
}

TEST_F(DownloadTest, CancelFailsWithWebRequestCanceled) {
  // The long timeout keeps the stall from ending as status 2 before the cancel is made.
  auto r = AssetFileDownloadRequest::Create(server.Url("/stall/90000/3000"), "Temp/c_1", 1, 10000);
  Outcome o;
  r->StartDownload(
      [&](float) {},
      [&](const std::shared_ptr<IAssetFileDownloadRequest>&) { ++o.succeeded; },
      [&](const std::shared_ptr<IAssetFileDownloadRequest>& x) { ++o.failed; o.request = x; });
  // Cancelling starts once the server is stalling, so it hits a running transfer and not one that
  // has yet to begin.
  ASSERT_TRUE(PumpUntil([&] { return server.stalled() > 0; }));
  r->CancelDownload();
  ASSERT_TRUE(PumpUntil([&] { return o.failed > 0; }));
  EXPECT_EQ(o.succeeded, 0);
  EXPECT_EQ(o.request->StatusCode(), 401);
  // This is the text of the assets layer; the downloader's own text for 401 begins with "Web
  // request".
  EXPECT_EQ(o.request->Error(), "Request has been cancelled.");
  EXPECT_FALSE(ExistsCached("Temp/c_1"));
}

TEST_F(DownloadTest, StartsOnceAndNotAfterFinalize) {
  server.Serve("/a.png", MakePng(2, 2, 0xff0000ff), "image/png");
  auto done = AssetFileDownloadRequest::Create(server.Url("/a.png"), "Temp/a_1", 1, 5000);
  // Finalizing before the start makes the later start a logged refusal that calls no handler.
  done->Finalize(true);
  // One counter serves the three starts. The refused ones add nothing, so the total of 1 belongs
  // to the single accepted start.
  int calls = 0;
  done->StartDownload(nullptr, [&](auto&) { ++calls; }, [&](auto&) { ++calls; });
  EXPECT_TRUE(console().Contains("The download process has already been finalized."));

  auto r = AssetFileDownloadRequest::Create(server.Url("/a.png"), "Temp/a_1", 1, 5000);
  r->StartDownload(nullptr, [&](auto&) { ++calls; }, [&](auto&) { ++calls; });
  // The second start must neither send a request nor add its handlers, otherwise calls or
  // requests() would reach 2.
  r->StartDownload(nullptr, [&](auto&) { ++calls; }, [&](auto&) { ++calls; });
  EXPECT_TRUE(console().Contains("The download process has already been started"));
  ASSERT_TRUE(PumpUntil([&] { return calls > 0; }));
  rt->Frames(3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(DownloadTest, NewerDownloadReplacesOlderFileWithSameExtension) {
  const std::string p = "Temp/clip_9";
  // The old data and meta files are what a finished download of version 1 leaves. The new file
  // must take over a name that is already in use.
  WriteCached(p + ".mp4", "old video");
  WriteCached(p + ".meta", AssetMetadata{1, "video/mp4", ".mp4"}.ToJson());
  server.Serve("/clip.mp4", "new video", "video/mp4");
  Outcome o = Download(server.Url("/clip.mp4"), p, 2);
  ASSERT_EQ(o.succeeded, 1);
  EXPECT_EQ(ReadCached(p + ".mp4"), "new video");
  EXPECT_EQ(Cache::LoadFileMeta(p + ".meta")->fileVersion, 2u);
  // A leftover here would mean that the finished download was not moved to its name with the
  // extension.
  EXPECT_FALSE(ExistsCached(p));
}

TEST_F(DownloadTest, DestinationThatExistsIsReplacedWhenOverwriteIsAllowed) {
  server.Serve("/a", "abc", "text/plain");
  WriteCached("kept", "mine");
  auto d = FileDownloadRequest::Create(server.Url("/a"), "kept", TargetDirectory::PersistentDataPath, 5000);
  // Has to be set before the start, because StartDownload itself checks for an existing
  // destination.
  d->OverwriteIfExists = true;
  int succeeded = 0, executed = 0;
  d->Succeded.Add([&] { ++succeeded; });
  d->Executed.Add([&] { ++executed; });
  d->StartDownload();
  // Executed comes after Succeded or Failed, so waiting for it makes the success count final.
  ASSERT_TRUE(PumpUntil([&] { return executed > 0; }));
  EXPECT_EQ(succeeded, 1) << d->Error();
  EXPECT_EQ(ReadCached("kept"), "abc");
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(DownloadTest, DestinationThatExistsNeedsOverwrite) {
  server.Serve("/a", "abc", "text/plain");
  WriteCached("kept", "mine");
  auto d = FileDownloadRequest::Create(server.Url("/a"), "kept", TargetDirectory::PersistentDataPath, 5000);
  int failed = 0, executed = 0;
  d->Failed.Add([&] { ++failed; });
  d->Executed.Add([&] { EXPECT_EQ(failed, 1) << "Executed follows Failed"; ++executed; });
  // The refusal is raised inside this call, which is why the counts are checked at once without
  // waiting. No request reaches the server and the existing file keeps its content.
  d->StartDownload();
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(d->StatusCode(), 102);
  EXPECT_EQ(d->Error(), "Destination target file (" + (persistent() / "kept").string() +
                            ") exists. Set OverwriteIfExists to true, if you want to enable file overwrites.");
  EXPECT_EQ(ReadCached("kept"), "mine");
  EXPECT_EQ(server.requests(), 0);
}

}  // namespace
}  // namespace assets_test
