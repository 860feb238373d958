// Plays a local MP4/MOV video file into a texture (FFmpeg's libavformat and libavcodec), on the engine's
// unscaled clock: each frame shows the picture due at the time played so far, so headless runs give the
// same frames every time. No sound: videos here are silent creatives.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Reflection.h"
#include "engine/render/Texture2D.h"

#include <memory>
#include <string>

namespace engine {

class VideoPlayer final : public Component {
 public:
  static constexpr int kMaxSide = 1024;  // larger videos are scaled down to this

  VideoPlayer();
  ~VideoPlayer() override;

  static void Reflect(TypeBuilder<VideoPlayer>& t);  // "url", "isLooping", "playOnAwake"

  void Awake() override;
  void Update() override;

  // Opens `url` (a local path) and starts at its first frame. False, with error(), when the file cannot
  // be read as an MP4/MOV video: no other format is guessed and nothing but local files is opened, so
  // a playlist or a list of other files under a video's name is refused and opens nothing it names.
  bool Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  const std::string& error() const { return error_; }

  // The picture shown now (null before the first frame).
  std::shared_ptr<Texture2D> texture() const { return texture_; }
  double time() const { return time_; }         // seconds played of the current pass
  double length() const;                        // seconds; 0 when unknown
  int framesShown() const { return framesShown_; }

  std::string url;
  bool isLooping = false;
  bool playOnAwake = false;

  // Raised when a pass reaches the end (also when looping).
  Event<> loopPointReached;

 private:
  struct Decoder;
  bool DecodeUntil(double seconds);  // false at the end of the file
  std::unique_ptr<Decoder> decoder_;
  std::shared_ptr<Texture2D> texture_;
  double time_ = 0;
  bool playing_ = false;
  int framesShown_ = 0;
  std::string error_;
};

void RegisterVideoTypes();

}  // namespace engine
