// Placement queues on their own: which creative is served, rotation, the not-ready list, and what is
// queued for prefetch (the download manager has no assets service here, so nothing downloads).
#include "framework/crosspromo/AdQueue.h"
#include "framework/crosspromo/AssetsDownloadManager.h"
#include "framework/crosspromo/StablePriorityQueue.h"

#include <gtest/gtest.h>

#include <set>

namespace Norvel::CrossPromo {
namespace {

// The tests put an AdQueue on this small host, append creatives whose files are marked as present
// or not, and check the selection or the requests made, with no frames or server. The queue asks
// CanShowAd whether a creative may be used, and tests fill the installed set to make it refuse.
// The host is created before the queues that use it and must outlive them, because they keep
// working with its set and its download manager. Tests of prefetching choose the maximum of active
// downloads first, since it decides whether requests stay pending.
class TestHost final : public AdQueueHost {
 public:
  bool CanShowAd(const AdFilterArgs& args) override { return !installed.count(args.bundleId); }
  AssetsDownloadManager& DownloadManager() override { return downloads; }
  std::set<std::string> installed;
  AssetsDownloadManager downloads{[] { return nullptr; }};
};

std::shared_ptr<AdData> Creative(const std::string& id, bool ready, bool withHost = true) {
  auto ad = std::make_shared<AdData>();
  ad->internalIdentifier = id;
  ad->remoteContentAssetUrl = "http://cdn/" + id + ".mp4";
  if (withHost) ad->remoteHostAssetUrl = "http://cdn/host.html";
  if (ready) {
    ad->SetLocalContentAssetUrl("/cache/" + id + ".mp4");
    if (withHost) ad->SetLocalHostAssetUrl("/cache/host.html");
  }
  return ad;
}

TEST(AdQueueTest, RotatesThroughReadyCreativesAndWrapsAfterTheLast) {
  TestHost host;
  AdQueue queue("default", host);
  for (const char* id : {"a", "b", "c"}) queue.Append(Creative(id, true));
  EXPECT_EQ(queue.GetNextReadyQueueElement(true, true)->internalIdentifier, "a");
  EXPECT_EQ(queue.GetNextReadyQueueElement(true, true)->internalIdentifier, "a") << "handing out does not advance";
  // Three steps from index 0 lead to 3, one past the last of the three creatives. The next
  // selection brings the index back to 0 and serves a again.
  queue.Advance();
  queue.Advance();
  queue.Advance();
  EXPECT_EQ(queue.currentAdIndex(), 3) << "the index may stand past the end until the next selection";
  EXPECT_EQ(queue.GetNextReadyQueueElement(true, true)->internalIdentifier, "a");
  EXPECT_EQ(queue.currentAdIndex(), 0);
}

TEST(AdQueueTest, ACreativeSkippedAsNotReadyIsServedFirstOnceItsFilesArriveWithoutMovingTheRotation) {
  TestHost host;
  AdQueue queue("default", host);
  // The test keeps its own pointer to d, so setting its files later also changes the creative
  // inside the queue.
  auto late = Creative("d", false);
  for (auto c : {Creative("a", true), Creative("b", false), Creative("c", false), late, Creative("e", true)})
    queue.Append(c);
  queue.Advance();  // to b
  // Selection starts at b, index 1, notes 1, 2 and 3 as not ready on the way, and serves e at
  // index 4.
  EXPECT_EQ(queue.GetNextReadyQueueElement(true, true)->internalIdentifier, "e");
  EXPECT_EQ(queue.notReadyElements(), (std::vector<std::int32_t>{1, 2, 3}));
  late->SetLocalContentAssetUrl("/cache/d.mp4");
  late->SetLocalHostAssetUrl("/cache/host.html");
  // Read after the selection above, so the later check compares with wherever that selection left
  // the index.
  const auto rotation = queue.currentAdIndex();
  // The not-ready list is looked at before the rotation: d, index 3, now has its files, is served
  // and leaves the list, while b and c stay on it.
  EXPECT_EQ(queue.GetNextReadyQueueElement(true, true)->internalIdentifier, "d");
  EXPECT_EQ(queue.currentAdIndex(), rotation);
  EXPECT_EQ(queue.notReadyElements(), (std::vector<std::int32_t>{1, 2}));
}

TEST(AdQueueTest, HostlessCreativesServeOnlyWhenNoHostIsRequiredAndInstalledAppsNever) {
  TestHost host;
  AdQueue queue("default", host);
  queue.Append(Creative("square", true, false));
  // The first argument demands a host page. This creative has only its content, so it is refused
  // here and accepted below, where the argument is false.
  EXPECT_EQ(queue.GetNextReadyQueueElement(true, true), nullptr);
  EXPECT_FALSE(queue.isAnyAdReady());
  EXPECT_NE(queue.GetNextReadyQueueElement(false, true), nullptr);

  AdQueue installed("default", host);
  installed.Append(Creative("owned", true));
  // The app is marked installed after it was appended, which shows that the host is asked at
  // selection time and not when a creative is added.
  host.installed.insert("owned");
  EXPECT_EQ(installed.GetNextReadyQueueElement(false, true), nullptr);
}

TEST(AdQueueTest, PrefetchPassesACreativeWhoseFilesAreAlreadyAskedForAndReachesTheNext) {
  struct Case {
    const char* what;
    int maximumActive;  // 0: the first creative's files stay pending; 1: its first file is running
  };
  for (const Case c : {Case{"pending", 0}, Case{"running", 1}}) {
    // Names the case in a failure message, since both run through the same checks.
    SCOPED_TRACE(c.what);
    TestHost host;
    // Without an assets service a started request never finishes: it looks like a download running.
    host.downloads.SetMaximumActiveDownloads(c.maximumActive);
    AdQueue queue("default", host);
    auto a = Creative("a", false);
    queue.Append(a);
    queue.Append(Creative("b", false));
    queue.StartDownloadingAssets(2);
    // a's content and the shared host, then b's content; the host is asked for once.
    EXPECT_EQ(host.downloads.RequestCount(), 3u);
    EXPECT_EQ(host.downloads.PendingCount(), c.maximumActive == 0 ? 3u : 0u);
    queue.Advance();  // a pass more: nothing is asked for twice
    EXPECT_EQ(host.downloads.RequestCount(), 3u);
  }
}

TEST(AdQueueTest, InstalledAppsDownloadNothing) {
  TestHost host;
  host.installed = {"a", "b"};
  host.downloads.SetMaximumActiveDownloads(0);
  AdQueue queue("default", host);
  queue.Append(Creative("a", false));
  queue.Append(Creative("b", false));
  queue.StartDownloadingAssets(2);
  // Neither creative has its files, so without the host's refusal this count would be 3, as in the
  // prefetch test above.
  EXPECT_EQ(host.downloads.RequestCount(), 0u);
}

TEST(AssetsDownloadManagerTest, ARepeatedPendingUrlMovesAheadByHalvingItsPriority) {
  AssetsDownloadManager downloads([] { return nullptr; });
  // With no active downloads allowed, requests stay pending and their priorities can be read.
  downloads.SetMaximumActiveDownloads(0);
  auto a = std::make_shared<AdData>();
  downloads.QueueAssetDownload("http://x/1", true, a, 2);
  downloads.QueueAssetDownload("http://x/2", true, a, 2);
  EXPECT_EQ(downloads.PendingPriority("http://x/1"), 2.f);
  // Asking again halves the priority, from 2 to 1 and then to 0.5. A lower number goes first, so
  // the repeated file overtakes the other, and no new request is counted.
  downloads.QueueAssetDownload("http://x/2", true, a, 2);
  EXPECT_EQ(downloads.PendingPriority("http://x/2"), 1.f);
  downloads.QueueAssetDownload("http://x/2", true, a, 2);
  EXPECT_EQ(downloads.PendingPriority("http://x/2"), 0.5f);
  EXPECT_EQ(downloads.RequestCount(), 2u);
  downloads.StopAllDownloads();
  EXPECT_EQ(downloads.PendingCount(), 0u);
  EXPECT_EQ(downloads.RequestCount(), 2u) << "requests are remembered for the service's life";
}

TEST(StablePriorityQueueTest, EqualPrioritiesLeaveInInsertionOrder) {
  StablePriorityQueue<int> q;
  q.Enqueue(1, 2);
  q.Enqueue(2, 2);
  q.Enqueue(3, 1);
  q.Enqueue(4, 2);
  // Value 4 joins 3 at priority 1 but goes behind it, since 3 was there first. Values 1 and 2 stay
  // at priority 2 in the order they were added.
  q.UpdatePriority([](int v) { return v == 4; }, 1);
  std::vector<int> order;
  while (auto v = q.Dequeue()) order.push_back(*v);
  EXPECT_EQ(order, (std::vector<int>{3, 4, 1, 2}));
}

}  // namespace
}  // namespace Norvel::CrossPromo
