#include "app/CrossPromoViews.h"

#include "engine/core/GameObject.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/UI.h"
#include "engine/video/VideoPlayer.h"
#include "engine/core/Time.h"
#include "platform/standins/ads/AdsOnScreen.h"
#include "platform/standins/crosspromo/WebViewStandIns.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace app {

using platform::standins::WebViewOnScreen;
using platform::standins::WebViewStandIns;

namespace {

constexpr float kBannerWidth = 320, kBannerHeight = 50;  // the banner slot, scaled to the screen
constexpr float kCloseSize = 0.08f;                      // of the screen's height

// A centred strip on the bottom edge, a third of the screen wide but kept between 1 and 3 times
// the slot's size. A width of 1920 gives scale 2: 640 by 100 pixels starting at x = 640.
engine::ScreenRect BannerRect(float w, float /*h*/) {
  const float scale = std::clamp(w / 3 / kBannerWidth, 1.0f, 3.0f);
  return {(w - kBannerWidth * scale) / 2, 0, kBannerWidth * scale, kBannerHeight * scale};
}

// The origin is bottom left, so the top right corner needs both coordinates near their maximum. At
// 1920 by 1000 the button is 80 pixels square at (1820, 900), which leaves a margin of 20 to both
// edges.
engine::ScreenRect CloseRect(float w, float h) {
  const float s = h * kCloseSize;
  return {w - s * 1.25f, h - s * 1.25f, s, s};
}

}  // namespace

// A full-screen creative's video, played by the engine's player on an object of its own.
struct CrossPromoViews::FullScreen {
  engine::WeakRef<engine::GameObject> object;  // a level change may take it away first
  engine::WeakRef<engine::VideoPlayer> player;
  // The weak reference reads null once the object is gone, so an entry dropped after a level
  // change destroys nothing a second time.
  ~FullScreen() {
    if (engine::GameObject* o = object.Get()) engine::Destroy(*o);
  }
};

// Constructor and destructor are defined here because the map's unique_ptr needs the complete
// FullScreen, which the header only declares.
CrossPromoViews::CrossPromoViews() = default;
CrossPromoViews::~CrossPromoViews() = default;

std::shared_ptr<engine::Texture2D> CrossPromoViews::Picture(const std::string& path) {
  if (auto it = pictures_.find(path); it != pictures_.end()) return it->second;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto picture = engine::Texture2D::LoadImage(bytes);  // null for what is not a PNG or JPG
  // A null result is stored too, so a file that gives no picture is not read again every frame. A
  // file that changes under the same path keeps its first picture.
  pictures_[path] = picture;
  return picture;
}

void CrossPromoViews::AddTo(engine::UIOverlay& overlay, float w, float h) {
  // This lets go of the last frame's textures, so the overlay filled by the previous call must no
  // longer be in use.
  shown_.clear();
  const std::vector<WebViewOnScreen> views = WebViewStandIns::Current();
  // Full-screen videos of views that closed stop with them.
  for (auto it = fullScreen_.begin(); it != fullScreen_.end();) {
    const bool open = std::any_of(views.begin(), views.end(), [&](const auto& v) { return v.adId == it->first; });
    // Erasing the entry runs FullScreen's destructor, which destroys the player's object.
    it = open ? std::next(it) : fullScreen_.erase(it);
  }
  for (const WebViewOnScreen& view : views) {
    if (view.kind == "banner") {
      if (auto picture = Picture(view.contentPath)) {
        shown_.push_back(picture);
        // A loaded picture does not change, so its second value stays 1; a video passes its count
        // of shown frames there instead.
        overlay.images.push_back({picture.get(), 1, picture->width(), picture->height(), picture->pixels().data(),
                                  BannerRect(w, h), {1, 1, 1, 1}});
      }
      continue;
    }
    // The lookup inserts a null entry for a view seen for the first time. An entry whose player
    // has gone with its level is built anew, so the video starts over while the view stays open.
    auto& full = fullScreen_[view.adId];
    if (!full || !full->player.Get()) {
      full = std::make_unique<FullScreen>();
      engine::GameObject& object = engine::GameObject::Create("CrossPromoView " + view.adId);
      auto& player = object.AddComponent<engine::VideoPlayer>();
      player.url = view.contentPath;
      player.isLooping = true;
      player.Play();
      full->object = &object;
      full->player = &player;
    }
    engine::VideoPlayer& player = *full->player.Get();
    // A dark cover, the creative in a centred square, the app's name and the close button.
    overlay.aboveImages.push_back({this, 0, 0, 0, nullptr, {0, 0, w, h}, {0, 0, 0, 0.85f}});
    // The player may have no texture yet; until it does, only the cover, the text and the close
    // button appear.
    if (auto frame = player.texture()) {
      shown_.push_back(frame);
      const float side = std::min(w, h) * 0.8f;
      overlay.aboveImages.push_back({&player, static_cast<std::uint64_t>(player.framesShown()),
                                frame->width(), frame->height(), frame->pixels().data(),
                                {(w - side) / 2, (h - side) / 2, side, side}, {1, 1, 1, 1}});
    }
    const engine::ScreenRect close = CloseRect(w, h);
    overlay.aboveLabels.push_back({{close.x + close.width / 2, close.y + close.height / 2}, "X", {1, 1, 1, 1}, close.height});
    overlay.aboveLabels.push_back({{w / 2, h * 0.06f},
                              view.kind == "rewarded" ? "Watch to the end for your reward" : "Sponsored",
                              {1, 1, 1, 0.9f}, h * 0.035f});
  }
  // The mediation's ads: a strip for its banner; full screen, a panel with the network's name and the
  // close button counting down while the video plays.
  const double now = engine::Time::realtimeSinceStartup();
  for (const auto& ad : platform::standins::AdsOnScreen()) {
    if (ad.kind == "banner") {
      const engine::ScreenRect strip = BannerRect(w, h);
      overlay.images.push_back({this, 0, 0, 0, nullptr, strip, {0.15f, 0.35f, 0.75f, 0.95f}});
      overlay.labels.push_back({{strip.x + strip.width / 2, strip.y + strip.height / 2},
                                "Ad - " + ad.networkName, {1, 1, 1, 1}, strip.height * 0.45f});
      continue;
    }
    overlay.aboveImages.push_back({this, 0, 0, 0, nullptr, {0, 0, w, h}, {0.05f, 0.05f, 0.1f, 0.92f}});
    const float side = std::min(w, h) * 0.6f;
    overlay.aboveImages.push_back({this, 0, 0, 0, nullptr, {(w - side) / 2, (h - side) / 2, side, side},
                              {0.2f, 0.45f, 0.85f, 1}});
    overlay.aboveLabels.push_back({{w / 2, h / 2}, ad.networkName + " " + ad.kind, {1, 1, 1, 1}, h * 0.05f});
    const engine::ScreenRect close = CloseRect(w, h);
    // Rounded up for display: 4.2 seconds left shows 5 and 0.3 shows 1; from zero on the X
    // appears.
    const double left = ad.countdownEndsAt - now;
    overlay.aboveLabels.push_back({{close.x + close.width / 2, close.y + close.height / 2},
                              left > 0 ? std::to_string(static_cast<int>(left) + 1) : std::string("X"),
                              {1, 1, 1, 1}, close.height});
  }
}

// The mediation's ads are asked first because AddTo adds them last. A banner takes a click only
// inside its strip and otherwise passes it on, while the first full-screen ad found ends the
// search.
bool CrossPromoViews::Release(engine::Vector2 p, float w, float h) {
  for (const auto& ad : platform::standins::AdsOnScreen()) {
    if (ad.kind == "banner") {
      if (BannerRect(w, h).Contains(p)) return platform::standins::ClickAdOnScreen(ad.kind);
      continue;
    }
    if (CloseRect(w, h).Contains(p)) return platform::standins::CloseAdOnScreen(ad.kind);
    return platform::standins::ClickAdOnScreen(ad.kind);
  }
  const std::vector<WebViewOnScreen> views = WebViewStandIns::Current();
  for (const WebViewOnScreen& view : views) {
    if (view.kind == "banner") {
      if (BannerRect(w, h).Contains(p)) return WebViewStandIns::Click(view.adId);
      continue;
    }
    if (CloseRect(w, h).Contains(p)) return WebViewStandIns::Close(view.adId);
    return WebViewStandIns::Click(view.adId);  // a full-screen view takes every other click
  }
  return false;
}

}  // namespace app
