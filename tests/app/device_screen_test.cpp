// What the simulated phone puts over the game, played headless through the command line on the shipped
// level: the privacy popup and a full-screen ad take the screen, the app is paused (the SDK hears it) and
// game time stands still until they close; keys, clicks and scripts answer them.
#include "app/CommandLineRun.h"
#include "app/DeviceScreen.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/audio/AudioManager.h"
#include "game/audio/SoundController.h"
#include "game/camera/CameraManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelManager.h"
#include "game/vehicle/Vehicle.h"
#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using app_test::CommandRun;
using app_test::Field;

class DeviceScreenPlay : public ::testing::Test {
 protected:
  ~DeviceScreenPlay() override { app_test::ClearAppSeams(); }
  // A run of the first level in a settings folder of its own (a fresh one shows the privacy popup).
  CommandRun Play(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(),
                {"play", "--level", "first", "--headless", "--persistent-dir", (temp_ / name).string()});
    return app_test::RunSandbash(std::move(args));
  }
  std::string Script(const std::string& name, const std::string& text) {
    const auto path = temp_ / (name + ".txt");
    std::ofstream(path) << text;
    return path.string();
  }
  std::string Log(const std::string& name) {
    std::ifstream in(temp_ / name / "Logs" / "console.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static double Metres(const std::string& line) { return std::stod(Field(line, "dist")); }
  test_support::TempDir temp_{"sandbash-device"};
};

TEST_F(DeviceScreenPlay, ThePrivacyPopupHoldsTheGameUntilThePlayerAcceptsIt) {
  const engine::ScreenRect accept = app::DeviceScreen::AcceptButtonRect(1280, 720);
  char click[128];
  std::snprintf(click, sizeof click, "6 mouse %.0f %.0f\n6 button 0 tap\n", accept.x + accept.width / 2,
                accept.y + accept.height / 2);
  struct Case {
    const char* name;
    std::string script;
    bool accepted;
  };
  const Case cases[] = {
      {"return", "6 key Return tap\n", true},
      {"space", "6 key Space tap\n", true},
      {"accept_click", click, true},
      // Escape only shows the cancel message, a click beside the button does nothing, and the run goes on.
      {"escape_and_a_stray_click", "6 key Escape tap\n6.5 mouse 20 20\n6.5 button 0 tap\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandRun r =
        Play(c.name, {"--seconds", "9", "--consent", "wait", "--input", Script(c.name, c.script)});
    ASSERT_EQ(r.code, app::kExitOk) << r.err;
    const auto lines = r.Lines("t=");
    ASSERT_EQ(lines.size(), 9u) << r.out;
    // Under the popup the car has not moved, though its engine was started at half a second.
    EXPECT_EQ(Field(lines[4], "speed"), "0.0km/h") << lines[4];
    EXPECT_EQ(Field(lines[4], "dist"), Field(lines[0], "dist")) << lines[4];
    EXPECT_EQ(Field(lines[4], "sent"), "");
    const std::string log = Log(c.name);
    EXPECT_NE(log.find("device: the privacy_popup covers the game; game time stops"), std::string::npos);
    if (c.accepted) {
      EXPECT_GT(Metres(lines[8]), Metres(lines[4]) + 10) << lines[8];
      EXPECT_NE(log.find("ConsentService ApplyConsentStatusChange consent type 'Analytics'"),
                std::string::npos);
      EXPECT_NE(log.find("device: the game has the screen again"), std::string::npos);
    } else {
      EXPECT_EQ(Field(lines[8], "dist"), Field(lines[0], "dist")) << lines[8];
      EXPECT_NE(log.find("PrivacyPopup: You need to accept the privacy policy first."), std::string::npos)
          << "the popup's cancel message, shown for Escape:\n"
          << log;
      EXPECT_EQ(Field(r.Summary(), "frames"), "270") << "Escape does not end a run while it closes nothing";
    }
  }
}

// Without --consent the simulated player accepts at once: the popup never covers a frame, so a first run
// and a later one (with the consent stored) play alike.
TEST_F(DeviceScreenPlay, ByDefaultThePopupIsAcceptedBeforeItCoversAFrame) {
  const CommandRun first = Play("default", {"--seconds", "3"});
  ASSERT_EQ(first.code, app::kExitOk) << first.err;
  const std::string log = Log("default");
  EXPECT_NE(log.find("PrivacyPopup: shown"), std::string::npos) << log;
  EXPECT_EQ(log.find("covers the game"), std::string::npos) << log;
  EXPECT_EQ(Field(first.Summary(), "fixed_steps"), "150");
  const CommandRun later = Play("default", {"--seconds", "3"});
  EXPECT_EQ(Field(later.Summary(), "state"), Field(first.Summary(), "state"));
}

TEST_F(DeviceScreenPlay, AnInterstitialFromFiveToEightSecondsStopsGameTimeForThoseThreeSeconds) {
  struct Case {
    const char* name;
    std::string closeAfter;  // the viewer closes it after this long
    std::string script;
    int closedAt;  // the second it closes at
  };
  const Case cases[] = {
      {"closed_after_three_seconds", "close-after=3", "", 8},
      {"closed_with_escape", "close-after=30", "5.9 key Escape tap\n", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_test::ClearAppSeams();
    app::StatusProviders::Add("game_time", [] {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3f", engine::Time::time());
      return std::string(buf);
    });
    std::vector<std::string> args = {"--seconds",     "10",
                                     "--consent",     "accept-after=0",
                                     "--mediation",   "fill=1;" + c.closeAfter,
                                     "--ad-requests", "5:interstitial"};
    if (!c.script.empty()) args.insert(args.end(), {"--input", Script(c.name, c.script)});
    const CommandRun r = Play(c.name, args);
    ASSERT_EQ(r.code, app::kExitOk) << r.err;
    const auto lines = r.Lines("t=");
    ASSERT_EQ(lines.size(), 10u) << r.out;
    // The line printed after the frame of second `s`.
    auto at = [&](int s) -> const std::string& { return lines[std::size_t(s) - 1]; };
    auto gameTime = [&](int s) { return std::stod(Field(at(s), "game_time")); };
    EXPECT_EQ(Field(at(5), "ads"), "interstitial") << at(5);
    EXPECT_EQ(Field(at(c.closedAt - 1), "ads"), "interstitial") << at(c.closedAt - 1);
    EXPECT_NE(Field(at(c.closedAt), "ads"), "interstitial") << at(c.closedAt);
    // Game time stood still while the ad showed (a frame's worth either side), and runs on after it.
    EXPECT_NEAR(gameTime(c.closedAt), gameTime(5), 0.07) << r.out;
    // (at most at the wall's pace: the first area's crash shot slows the game down as the bots arrive)
    EXPECT_GT(gameTime(10), gameTime(c.closedAt) + 0.2) << r.out;
    EXPECT_LE(gameTime(10), gameTime(c.closedAt) + (10 - c.closedAt) + 0.07) << r.out;
    EXPECT_EQ(Field(at(c.closedAt - 1), "dist"), Field(at(5), "dist")) << "the car waited under the ad";
    EXPECT_GT(Metres(at(10)), Metres(at(c.closedAt)) + 5) << at(10);
    const std::string log = Log(c.name);
    const auto covered = log.find("device: the interstitial covers the game; game time stops");
    ASSERT_NE(covered, std::string::npos) << log;
    const auto paused = log.find("QXSDK: application paused", covered);
    ASSERT_NE(paused, std::string::npos) << "the SDK hears the pause";
    EXPECT_NE(log.find("QXSDK: application resumed", paused), std::string::npos);
  }
}

// Under an interstitial the game's sound stands still where it was (music and the car's engine loop, on
// the sound device of a headless run), and the keys that act on the game (the input switch, a camera
// digit, steering) do not reach it; once the ad has closed the same keys act again.
TEST_F(DeviceScreenPlay, UnderAFullScreenAdTheSoundHoldsAndTheGameGetsNoKeys) {
  auto sourceTime = [](engine::AudioSource* source) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", source ? double(source->time()) : -1.0);
    return std::string(buf);
  };
  app::StatusProviders::Add("music", [&] {
    game::AudioManager* audio = game::AudioManager::Instance();
    return sourceTime(audio && !audio->sources.empty() ? audio->sources[0].Get() : nullptr);
  });
  app::StatusProviders::Add("engine", [&] {
    game::LevelManager* level = game::LevelManager::Instance();
    auto* player = level ? level->playerVehicle.Get() : nullptr;
    auto* sounds = player ? player->gameObject().GetComponentInChildren<game::SoundController>() : nullptr;
    return sourceTime(sounds ? sounds->engineThrottleSource.Get() : nullptr);
  });
  app::StatusProviders::Add("keys", [] {
    game::GameManager* gm = game::GameManager::Instance();
    auto* cameras = engine::GameObject::FindObjectOfType<game::CameraManager>();
    game::LevelManager* level = game::LevelManager::Instance();
    auto* player = level ? level->playerVehicle.Get() : nullptr;
    return std::string(gm && gm->useGUIInput ? "gui" : "axes") + "/cam" +
           std::to_string(cameras ? cameras->currentIndex : -1) + "/steer" +
           std::to_string(player ? int(player->steerInput) : 9);
  });
  // Q at 2 s switches the player to the keyboard; under the ad Q, the second camera's digit and a held D
  // go nowhere; after it D steers, the digit switches the camera and Q the input.
  const std::string keys =
      "2 key Q tap\n5.5 key Q tap\n5.6 key Alpha1 tap\n6.2 key D down\n7.2 key D up\n"
      "8.5 key D down\n9.1 key Alpha1 tap\n9.2 key Q tap\n";
  const CommandRun r = Play("sound_and_keys", {"--seconds", "10", "--consent", "accept-after=0", "--mediation",
                                               "fill=1;close-after=3", "--ad-requests", "5:interstitial",
                                               "--input", Script("sound_and_keys", keys)});
  ASSERT_EQ(r.code, app::kExitOk) << r.err;
  const auto lines = r.Lines("t=");
  ASSERT_EQ(lines.size(), 10u) << r.out;
  auto at = [&](int s) -> const std::string& { return lines[std::size_t(s) - 1]; };
  auto seconds = [&](int s, const char* field) { return std::stod(Field(at(s), field)); };
  ASSERT_EQ(Field(at(7), "ads"), "interstitial") << at(7);
  // The clips loop, so a second of playing shows as a change (not necessarily a larger time).
  for (const char* field : {"music", "engine"}) {
    SCOPED_TRACE(field);
    ASSERT_GE(seconds(5, field), 0) << at(5);
    EXPECT_GT(std::abs(seconds(4, field) - seconds(3, field)), 0.05) << "playing before the ad";
    EXPECT_NEAR(seconds(6, field), seconds(5, field), 0.05) << "held under it";
    EXPECT_NEAR(seconds(7, field), seconds(5, field), 0.05) << "held under it";
    EXPECT_GT(std::abs(seconds(10, field) - seconds(9, field)), 0.05) << "going on after it";
  }
  EXPECT_EQ(Field(at(3), "keys"), "axes/cam0/steer0") << at(3);
  EXPECT_EQ(Field(at(7), "keys"), "axes/cam0/steer0") << "nothing reached the game under the ad";
  EXPECT_EQ(Field(at(9), "keys"), "axes/cam0/steer1") << "the held D steers once the ad has gone";
  EXPECT_EQ(Field(at(10), "keys"), "gui/cam1/steer0") << "the digit and Q act again";
}

}  // namespace
