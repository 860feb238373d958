// The window's device events into the engine's input: key codes, and positions flipped to the bottom-left
// origin and scaled from window units to drawable pixels.
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

using engine::KeyCode;

TEST(SdlInputTest, KeysMapToTheEngineCodes) {
  const std::pair<int, std::optional<KeyCode>> cases[] = {
      {SDLK_q, KeyCode::Q},
      {SDLK_a, KeyCode::A},
      {SDLK_z, KeyCode::Z},
      {SDLK_0, KeyCode::Alpha0},
      {SDLK_9, KeyCode::Alpha9},
      {SDLK_F12, KeyCode::F12},
      {SDLK_LEFT, KeyCode::LeftArrow},
      {SDLK_UP, KeyCode::UpArrow},
      {SDLK_KP_ENTER, KeyCode::Return},
      {SDLK_ESCAPE, KeyCode::Escape},
      {SDLK_RCTRL, KeyCode::RightControl},
      {SDLK_PRINTSCREEN, std::nullopt},
  };
  for (const auto& [sdl, key] : cases) EXPECT_EQ(engine::KeyFromSdl(sdl), key) << SDL_GetKeyName(sdl);
}

class SdlFeedTest : public ::testing::Test {
 protected:
  SdlFeedTest() { engine::Input::Reset(); }
  ~SdlFeedTest() override { engine::Input::Reset(); }
  // A 100 x 50 window drawn at 200 x 100 pixels (a high-density screen).
  const engine::SdlInputScale scale_{100, 50, 200, 100};
};

TEST_F(SdlFeedTest, KeysButtonsAndTheMouseReachTheNextFrame) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_q;
  EXPECT_TRUE(engine::FeedSdlEvent(e, scale_));
  e.key.repeat = 1;  // held keys repeat; a repeat is not a new press
  engine::FeedSdlEvent(e, scale_);
  SDL_Event m{};
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.button = SDL_BUTTON_RIGHT;
  m.button.x = 10;
  m.button.y = 20;
  EXPECT_TRUE(engine::FeedSdlEvent(m, scale_));
  engine::Input::Update(1.0f / 30);
  EXPECT_TRUE(engine::Input::GetKeyDown(KeyCode::Q));
  EXPECT_TRUE(engine::Input::GetMouseButtonDown(1));
  EXPECT_EQ(engine::Input::mousePosition(), engine::Vector2(20, 60));
  engine::Input::Update(1.0f / 30);
  EXPECT_TRUE(engine::Input::GetKey(KeyCode::Q));
  EXPECT_FALSE(engine::Input::GetKeyDown(KeyCode::Q));

  SDL_Event other{};
  other.type = SDL_WINDOWEVENT;
  EXPECT_FALSE(engine::FeedSdlEvent(other, scale_));
}

TEST_F(SdlFeedTest, FingersBecomeTouchesInPixels) {
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 7;
  e.tfinger.x = 0.25f;  // fractions of the window
  e.tfinger.y = 0.5f;
  engine::FeedSdlEvent(e, scale_);
  engine::Input::Update(1.0f / 30);
  ASSERT_EQ(engine::Input::touchCount(), 1);
  EXPECT_EQ(engine::Input::GetTouch(0).fingerId, 7);
  EXPECT_EQ(engine::Input::GetTouch(0).position, engine::Vector2(50, 50));
  e.type = SDL_FINGERUP;
  engine::FeedSdlEvent(e, scale_);
  engine::Input::Update(1.0f / 30);
  EXPECT_EQ(engine::Input::GetTouch(0).phase, engine::TouchPhase::Ended);
}

}  // namespace
