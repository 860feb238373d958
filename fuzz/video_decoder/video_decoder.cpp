// Fuzzes the video player's decoder with any bytes as a downloaded MP4 creative: the file is refused with
// a reason, or it plays (a second of frames, looping) with pictures of a size within the player's limit.
#include "../FuzzFiles.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/video/VideoPlayer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<engine::Runtime> runtime = [] {
    engine::Console::SetQuiet(true);
    engine::Console::SetFileEnabled(false);
    engine::Application::Configure(fuzz_files::Scratch() / "data", fuzz_files::Scratch() / "persistent",
                                   fuzz_files::Scratch() / "cache");
    return std::make_unique<engine::Runtime>();
  }();
  const auto file = fuzz_files::Scratch() / "cache/creative.mp4";
  fuzz_files::Write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  engine::GameObject& object = engine::GameObject::Create("video");
  auto& player = object.AddComponent<engine::VideoPlayer>();
  player.url = file.string();
  player.isLooping = true;
  if (!player.Play()) {
    if (player.error().empty()) __builtin_trap();
  } else {
    for (int frame = 0; frame < 30 && player.isPlaying(); ++frame) {
      runtime->Frame();
      if (const auto texture = player.texture()) {
        if (texture->width() <= 0 || texture->height() <= 0 || texture->width() > engine::VideoPlayer::kMaxSide ||
            texture->height() > engine::VideoPlayer::kMaxSide)
          __builtin_trap();
      }
    }
  }
  engine::DestroyImmediate(object);
  return 0;
}
