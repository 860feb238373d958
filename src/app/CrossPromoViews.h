// The ads on screen in the game window, from the desktop stand-ins: the cross-promotion web views (a
// banner strip at the bottom; an interstitial or rewarded creative full screen with its video playing)
// and the mediation's ads (its banner strip; full-screen ads whose close button counts down while the video
// plays). A click on an ad is the viewer's click; one on the close button in the top right corner closes
// it (a rewarded ad grants its reward only when its content had played to the end).
#pragma once

#include "engine/ui/UIPainter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class Texture2D;
}  // namespace engine

namespace app {

class CrossPromoViews {
 public:
  CrossPromoViews();
  ~CrossPromoViews();

  // Adds what the views show to the frame's overlay (the pictures stay valid until the next call).
  void AddTo(engine::UIOverlay& overlay, float screenWidth, float screenHeight);
  // The pointer was released at `p` (pixels, origin bottom left); true when a view took the click.
  bool Release(engine::Vector2 p, float screenWidth, float screenHeight);

 private:
  struct FullScreen;
  std::shared_ptr<engine::Texture2D> Picture(const std::string& path);
  std::map<std::string, std::shared_ptr<engine::Texture2D>> pictures_;  // by file
  std::map<std::string, std::unique_ptr<FullScreen>> fullScreen_;       // by ad id
  std::vector<std::shared_ptr<engine::Texture2D>> shown_;
};

}  // namespace app
