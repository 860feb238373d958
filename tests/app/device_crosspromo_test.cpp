// A cross-promotion interstitial in its simulated web view takes the screen as a mediation ad does: the
// real service, its real ad and web view, served by the local Vopa server, under the app's device screen.
#include "app/DeviceScreen.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "framework/crosspromo/CrossPromoFixture.h"

#include <gtest/gtest.h>

namespace {

using crosspromo_test::AdUnit;
using crosspromo_test::ConsentStatus;
using crosspromo_test::ConsentType;
using crosspromo_test::CrossPromoService;
using Norvel::CrossPromo::Interstitial;

class DeviceCrossPromo : public crosspromo_test::CrossPromoTest {
 protected:
  void SetUp() override {
    CrossPromoTest::SetUp();
    engine::RegisterInput(rt.runtime());  // as a play run has them: the input step, then the screen
    app::DeviceScreen::Install(rt.runtime());
  }
  void TearDown() override {
    platform::standins::WebViewStandIns::Configure({});  // later tests in this process get the default viewer
    CrossPromoTest::TearDown();
  }
  CrossPromoService& StartReady() {
    StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
    StoreConsent(ConsentType::Analytics, ConsentStatus::Granted);
    auto& service = Start(Config());
    EXPECT_TRUE(PumpUntil([&] {
      return service.IsAdAvailable(AdUnit::Interstitial, "default") &&
             service.Downloads().ActiveDownloads() == 0;
    }));
    return service;
  }
};

TEST_F(DeviceCrossPromo, AnInterstitialStopsGameTimeUntilEscapeClosesIt) {
  platform::standins::WebViewStandIns::Configure({.closeAfterSeconds = -1});  // the viewer closes it
  auto& service = StartReady();
  auto ad = service.GetAd<Interstitial>();
  ASSERT_NE(ad, nullptr);
  int hidden = 0;
  ad->Hidden.Add([&] { ++hidden; });
  ad->Show();
  ASSERT_TRUE(PumpUntil([] { return app::DeviceScreen::Cover() == "crosspromo_interstitial"; }));
  EXPECT_TRUE(engine::Time::applicationPaused());
  EXPECT_TRUE(app::DeviceScreen::ApplicationPaused());
  EXPECT_TRUE(app::DeviceScreen::EscapeHandledByScreen()) << "Escape closes the ad, not the window";
  const double gameTime = engine::Time::time();
  const double realTime = engine::Time::realtimeSinceStartup();
  rt.Frames(30);
  EXPECT_EQ(engine::Time::time(), gameTime) << "game time stands still under the ad";
  EXPECT_GT(engine::Time::realtimeSinceStartup(), realTime + 0.4) << "real time goes on";
  EXPECT_EQ(hidden, 0);

  engine::Input::FeedKey(engine::KeyCode::Escape, true);
  ASSERT_TRUE(PumpUntil([&] { return hidden == 1; }));
  engine::Input::FeedKey(engine::KeyCode::Escape, false);
  rt.Frames(2);
  EXPECT_EQ(app::DeviceScreen::Cover(), "");
  EXPECT_FALSE(engine::Time::applicationPaused());
  EXPECT_FALSE(app::DeviceScreen::EscapeHandledByScreen()) << "with nothing over the game Escape quits";
  const double resumed = engine::Time::time();
  rt.Frames(10);
  EXPECT_GT(engine::Time::time(), resumed) << "the game goes on";
}

}  // namespace
