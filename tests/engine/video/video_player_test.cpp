// The video player on the engine's clock, with one of the sample creatives (2 s, 15 frames a second).
#include "engine/core/GameObject.h"
#include "engine/video/VideoPlayer.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace engine {
namespace {

const std::string kVideo = std::string(SANDBASH_SOURCE_CREATIVES_DIR) + "/towerdrop.mp4";

TEST(VideoPlayerTest, ShowsThePictureDueAtTheTimePlayedAndReportsTheEnd) {
  test_support::TestRuntime rt;
  RegisterVideoTypes();
  auto& player = GameObject::Create("Square").AddComponent<VideoPlayer>();
  int ends = 0;
  player.loopPointReached.Add([&] { ++ends; });
  player.url = kVideo;
  // Play reports failure through its result and leaves the reason in error(), which is printed if
  // the assertion fails.
  ASSERT_TRUE(player.Play()) << player.error();
  // The texture must exist as soon as Play returns, before any frame has run.
  ASSERT_NE(player.texture(), nullptr);
  EXPECT_EQ(player.texture()->width(), 320);
  EXPECT_EQ(player.texture()->height(), 320);
  EXPECT_NEAR(player.length(), 2.0, 0.2);
  rt.RunSeconds(1.0);
  EXPECT_NEAR(player.framesShown(), 16, 2) << "15 pictures a second plus the first";
  EXPECT_TRUE(player.isPlaying());
  // That makes 2.5 s in all, past the end of the 2 s clip, so the end is raised once and playback
  // stops.
  rt.RunSeconds(1.5);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(player.isPlaying());
}

TEST(VideoPlayerTest, LoopsFromTheStartAndRefusesWhatIsNotAVideo) {
  test_support::TestRuntime rt;
  RegisterVideoTypes();
  auto& player = GameObject::Create("Square").AddComponent<VideoPlayer>();
  int ends = 0;
  player.loopPointReached.Add([&] { ++ends; });
  player.url = kVideo;
  player.isLooping = true;
  ASSERT_TRUE(player.Play());
  // 4.6 s holds two full passes of 2 s and about 0.6 s of a third, hence two ends and a time below
  // 1.
  rt.RunSeconds(4.6);
  EXPECT_EQ(ends, 2);
  EXPECT_TRUE(player.isPlaying());
  EXPECT_LT(player.time(), 1.0);

  // The name ends in .mp4, so the refusal has to come from the content.
  const auto notVideo = rt.temp().path() / "clip.mp4";
  std::ofstream(notVideo) << "these bytes are no video";
  player.url = notVideo.string();
  // The looping clip was still playing, so a failed Play must also end the earlier playback.
  EXPECT_FALSE(player.Play());
  EXPECT_FALSE(player.error().empty());
  EXPECT_FALSE(player.isPlaying());
  rt.Frames(2);  // nothing to decode any more
}

// A creative whose track table was damaged so that the decoder knows no pixel format for its pictures.
TEST(VideoPlayerTest, RefusesPicturesOfAnUnknownPixelFormat) {
  test_support::TestRuntime rt;
  RegisterVideoTypes();
  std::ifstream in(std::string(SANDBASH_SOURCE_CREATIVES_DIR) + "/paintrush.mp4", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 28065u);
  ASSERT_EQ(bytes.substr(27825, 2), std::string("\x00\x1e", 2));
  bytes[27825] = '\x1c';
  bytes[27826] = '\x00';
  const auto damaged = rt.temp().path() / "damaged.mp4";
  std::ofstream(damaged, std::ios::binary) << bytes;

  auto& player = GameObject::Create("Square").AddComponent<VideoPlayer>();
  player.url = damaged.string();
  EXPECT_FALSE(player.Play());
  EXPECT_NE(player.error().find("cannot convert the pictures"), std::string::npos) << player.error();
  EXPECT_FALSE(player.isPlaying());
  rt.Frames(2);
}

// Every shipped sample creative plays; a playlist or a concatenation list saved under a video's name (as
// a downloaded creative could be) is refused, though FFmpeg left to guess would play the video beside it,
// and so are addresses of other protocols.
TEST(VideoPlayerTest, PlaysOnlyLocalMp4FilesAndNothingAPlaylistNames) {
  test_support::TestRuntime rt;
  RegisterVideoTypes();
  auto& player = GameObject::Create("Square").AddComponent<VideoPlayer>();
  for (const char* sample : {"towerdrop.mp4", "paintrush.mp4", "orbitjump.mp4"}) {
    SCOPED_TRACE(sample);
    player.url = std::string(SANDBASH_SOURCE_CREATIVES_DIR) + "/" + sample;
    ASSERT_TRUE(player.Play()) << player.error();
    EXPECT_NE(player.texture(), nullptr);
    EXPECT_GT(player.length(), 0.5);
  }

  const auto dir = rt.temp().path();
  std::filesystem::copy_file(kVideo, dir / "segment.mp4");
  std::ofstream(dir / "concat.mp4") << "ffconcat version 1.0\nfile 'segment.mp4'\n";
  std::ofstream(dir / "hls.mp4") << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
                                    "segment.mp4\n#EXT-X-ENDLIST\n";
  const std::string segment = (dir / "segment.mp4").string();
  for (const std::string& url :
       {(dir / "concat.mp4").string(), (dir / "hls.mp4").string(), "concat:" + segment + "|" + segment,
        "subfile,,start,0,end,0,,:" + segment, std::string("http://127.0.0.1:9/creative.mp4")}) {
    SCOPED_TRACE(url);
    player.url = url;
    EXPECT_FALSE(player.Play());
    EXPECT_NE(player.error().find("as a local MP4/MOV video (only those are played)"), std::string::npos)
        << player.error();
    EXPECT_FALSE(player.isPlaying());
  }
  rt.Frames(2);
}

}  // namespace
}  // namespace engine
