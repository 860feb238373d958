#include "sdk/ads/AdStandInViewer.h"

#include "engine/input/Input.h"
#include "platform/standins/ads/AdsOnScreen.h"

namespace Tarvik::HyperCasual {

void AdStandInViewer::Update() {
  const engine::Input::CoverReads coverKeys;  // its keys reach it while the ad covers the game
  const bool close = engine::Input::GetKeyDown(engine::KeyCode::Escape);
  const bool click = engine::Input::GetKeyDown(engine::KeyCode::Return);
  if (!close && !click) return;
  // The topmost first: the debugging screen, then a full-screen ad; the banner takes clicks only.
  const auto screen = platform::standins::AdsOnScreen();
  for (auto it = screen.rbegin(); it != screen.rend(); ++it) {
    if (close && it->kind != "banner" && platform::standins::CloseAdOnScreen(it->kind)) return;
    if (click && it->kind != "debugger" && platform::standins::ClickAdOnScreen(it->kind)) return;
  }
}

}  // namespace Tarvik::HyperCasual
