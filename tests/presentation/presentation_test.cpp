// What a play run shows: screenshots of levels drawn offscreen (the car, the HUD's bar, the on-screen
// joystick and Q switching it off), and the game window opening, drawing and closing under Xvfb.
#include "app/Presentation.h"
#include "app/CommandLine.h"
#include "app/DeviceScreen.h"
#include "app/PlayExtensions.h"
#include "app/StartupHooks.h"
#include "app/StatusProviders.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Texture2D.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace {

struct Image {
  std::shared_ptr<engine::Texture2D> texture;
  struct Rgb {
    int r, g, b;
  };
  // (x, y) from the top left.
  Rgb At(int x, int y) const {
    const std::uint32_t p = texture->GetPixel(x, y);
    return {int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF)};
  }
};

class PresentationTest : public ::testing::Test {
 protected:
  ~PresentationTest() override {
    app::StartupHooks::Clear();
    app::StatusProviders::Clear();
    app::PlayExtensions::Clear();
    app::PresentationSettings::Current() = {};
  }

  // Plays headless with a screenshot; returns the image (empty when the run or the file failed).
  Image Shoot(std::vector<std::string> args, const std::string& size = "320x180") {
    app::PresentationSettings::Current() = {};  // options of an earlier run do not carry over
    const auto file = dir_ / "shot.png";
    std::vector<std::string> all = {
        "sandbash",      "play", "--headless",   "--persistent-dir", (dir_ / "p").string(),
        "--window-size", size,   "--screenshot", file.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const auto& a : all) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int code = app::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    EXPECT_EQ(code, 0) << out.str() << err.str();
    if (err.str().find("no offscreen") != std::string::npos) return {};
    EXPECT_NE(out.str().find("screenshot: " + file.string()), std::string::npos) << out.str();
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::string error;
    Image image{engine::Texture2D::LoadImage(bytes, &error)};
    EXPECT_TRUE(image.texture) << error;
    return image;
  }

  test_support::TempDir dir_;
};

TEST_F(PresentationTest, TheFirstLevelShowsTheCarInTheMiddleOfAWorldThatIsNotBlank) {
  const Image shot = Shoot({"--level", "first", "--seconds", "3"});
  ASSERT_TRUE(shot.texture);
  const int w = shot.texture->width(), h = shot.texture->height();
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 180);
  int sky = 0, car = 0, carOutside = 0;
  std::vector<int> seen(64, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto p = shot.At(x, y);
      seen[(p.r >> 6) * 16 + (p.g >> 6) * 4 + (p.b >> 6)] = 1;
      if (y < h / 4 && p.b > p.r + 20) ++sky;
      // The player's yellow: strong red and green, little blue (sand has more blue, the road is grey).
      const bool yellow = p.r > 110 && p.g > 0.6 * p.r && p.b < 0.4 * p.r;
      const bool middle = x > w / 4 && x < 3 * w / 4 && y > h / 3;
      if (yellow) ++(middle ? car : carOutside);
    }
  int colours = 0;
  for (int s : seen) colours += s;
  EXPECT_GT(colours, 6) << "the frame is nearly one colour";
  EXPECT_GT(sky, w * h / 8) << "the sky is missing from the top of the frame";
  EXPECT_GT(car, 60) << "the player's car is not in the middle of the frame";
  EXPECT_LT(carOutside, car / 4);
  // The hit-point bar, full at the start: 5% to 40% of the width, 3.5% to 8.5% from the top, green (a full
  // bar is no warning); its label sits in the middle.
  auto barGreen = [&](int x, int y) {
    const auto p = shot.At(x, y);
    return p.g > 150 && p.r < 110 && p.b < 130;
  };
  for (int x : {20, 40, 108, 124}) EXPECT_TRUE(barGreen(x, 11)) << "bar at x=" << x;
  EXPECT_FALSE(barGreen(136, 11)) << "right of the bar";
  EXPECT_FALSE(barGreen(40, 20)) << "below the bar";
}

TEST_F(PresentationTest, OnAPortraitPhoneTheHelpBoxLeavesTheHitPointBarUncovered) {
  const Image shot = Shoot({"--level", "first", "--seconds", "3"}, "360x640");
  ASSERT_TRUE(shot.texture);
  // The bar spans 5% to 40% of the width (18 to 144), 3.5% to 8.5% from the top (22 to 54); its label
  // sits in the middle. Every part of the bar away from the label is its full green, undimmed.
  auto barGreen = [&](int x, int y) {
    const auto p = shot.At(x, y);
    return p.g > 150 && p.r < 110 && p.b < 130;
  };
  for (int x : {22, 40, 124, 140})
    for (int y : {26, 38, 50}) EXPECT_TRUE(barGreen(x, y)) << "bar at " << x << ", " << y;
  // The help box (dark, translucent; drawn under the HUD) is below the bar, where its text can be read.
  const auto below = shot.At(340, 80);
  const auto sky = shot.At(340, 200);
  EXPECT_LT(below.r + below.g + below.b, sky.r + sky.g + sky.b - 60) << "no help box under the bar";
}

TEST_F(PresentationTest, TheCrashPanelsButtonRestartsTheLevelFromAClickReturnOrSpace) {
  // The shipped losing run, then the crash panel's RESTART button: a click in its middle, or a key.
  struct Case {
    const char* name;
    const char* press;
  };
  const Case cases[] = {
      {"click", "27.0 mouse 400 160\n27.0 button 0 down\n27.1 button 0 up\n"},
      {"return", "27.0 key Return tap\n"},
      {"space", "27.0 key Space tap\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ifstream lose(std::string(SANDBASH_DATA) + "/inputs/level1-lose.txt");
    std::stringstream script;
    script << lose.rdbuf() << c.press;
    const auto file = dir_.Write(std::string(c.name) + ".txt", script.str());
    std::vector<std::string> args = {"sandbash",
                                     "play",
                                     "--headless",
                                     "--persistent-dir",
                                     (dir_ / c.name).string(),
                                     "--window-size",
                                     "800x450",
                                     "--seconds",
                                     "30",
                                     "--input",
                                     file.string()};
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    ASSERT_EQ(app::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err), 0) << err.str();
    const std::string summary = out.str().substr(out.str().rfind("done:"));
    // The second attempt drives again: the first one's result is an earlier one, and the way back to the
    // start is no lap.
    EXPECT_NE(summary.find(" attempts=2 "), std::string::npos) << summary;
    EXPECT_NE(summary.find(" earlier=DestroyedByObstacle@"), std::string::npos) << summary;
    EXPECT_EQ(summary.find(" result="), std::string::npos) << summary;
    EXPECT_NE(summary.find(" laps=0 "), std::string::npos) << summary;
    EXPECT_EQ(out.str().find("lap_time="), std::string::npos) << out.str();
    EXPECT_NE(summary.find("sent=level_startx2"), std::string::npos)
        << "the level was not started again: " << summary;
    EXPECT_NE(summary.find("hp=Player:100"), std::string::npos) << summary;
  }
}

// The privacy popup is drawn over the game (title, text and a green accept button on a light box, the
// game dimmed around it) until it is accepted.
TEST_F(PresentationTest, ThePrivacyPopupIsDrawnUntilItIsAccepted) {
  const engine::ScreenRect accept = app::DeviceScreen::AcceptButtonRect(320, 180);
  // Left of the button's label, whose letters have a dark rim.
  const int bx = int(accept.x + 3), by = 180 - int(accept.y + accept.height / 2);
  const Image open = Shoot({"--consent", "wait", "--seconds", "2"});
  ASSERT_TRUE(open.texture);
  const auto button = open.At(bx, by);
  EXPECT_GT(button.g, button.r + 50) << "the green accept button";
  EXPECT_GT(button.g, button.b + 50);
  const auto box = open.At(64, 100);
  EXPECT_GT(box.r + box.g + box.b, 600) << "the popup's light box";
  const auto cover = open.At(4, 4);
  EXPECT_LT(cover.r + cover.g + cover.b, 330) << "the game is dimmed around it";

  const auto script = dir_.Write("accept.txt", "1 key Return tap\n");
  const Image accepted = Shoot({"--consent", "wait", "--seconds", "2", "--input", script.string()});
  ASSERT_TRUE(accepted.texture);
  const auto after = accepted.At(bx, by);
  EXPECT_FALSE(after.g > after.r + 50 && after.g > after.b + 50) << "the popup has gone";
}

TEST_F(PresentationTest, TheHitPointBarIsFilledFromTheLeftUpToItsFill) {
  // A level with a camera, a floor and the bar at the top left: 200 x 20 pixels, filled to 37.5%.
  const auto level = dir_.Write("bar.json", R"({"objects": [
    {"name": "Camera", "transform": {"position": [0, 3, -10]}, "components": [{"type": "Camera"}]},
    {"name": "Floor", "components": [{"type": "BoxCollider", "size": [50, 1, 50]},
                                     {"type": "MeshRenderer", "color": [0.3, 0.3, 0.3]}]},
    {"name": "BarBack", "components": [
      {"type": "UIRect", "anchorMin": [0, 1], "anchorMax": [0, 1], "offsetMin": [20, -40], "offsetMax": [220, -20]},
      {"type": "Image", "color": [0, 0, 0, 1]}]},
    {"name": "Bar", "components": [
      {"type": "UIRect", "anchorMin": [0, 1], "anchorMax": [0, 1], "offsetMin": [20, -40], "offsetMax": [220, -20]},
      {"type": "Image", "color": [0.1, 0.9, 0.2, 1], "filled": true, "fillAmount": 0.375}]}
  ]})");
  const Image shot = Shoot({"--level", level.string(), "--seconds", "0.5"}, "320x240");
  ASSERT_TRUE(shot.texture);
  auto green = [&](int x) {
    const auto p = shot.At(x, 30);  // 20..40 pixels from the top
    return p.g > 150 && p.r < 100;
  };
  for (int x : {25, 60, 90}) EXPECT_TRUE(green(x)) << x;
  for (int x : {100, 150, 210}) EXPECT_FALSE(green(x)) << x;
  const auto back = shot.At(150, 30);
  EXPECT_LT(back.r + back.g + back.b, 60) << "the bar's dark back";
  EXPECT_FALSE(green(250)) << "beyond the bar";
}

TEST_F(PresentationTest, DamageNumbersParticlesAndTextsAppearWhereTheyAre) {
  // A red damage number left of the view's centre, a blue burst right of it, a white text at the bottom.
  const auto level = dir_.Write("fx.json", R"({"objects": [
    {"name": "Camera", "transform": {"position": [0, 3, -10], "rotation": [10, 0, 0]}, "components": [{"type": "Camera"}]},
    {"name": "Floor", "components": [{"type": "BoxCollider", "size": [50, 1, 50]},
                                     {"type": "MeshRenderer", "color": [0.3, 0.3, 0.3]}]},
    {"name": "Hit", "transform": {"position": [-3, 2, 0]},
     "components": [{"type": "DamageNumber", "number": 25, "color": [1, 0.1, 0.1, 1], "lifetime": 100, "riseSpeed": 0}]},
    {"name": "Sparks", "transform": {"position": [3, 1, 0]},
     "components": [{"type": "ParticleSystem", "playOnAwake": true, "burstCount": 200, "startLifetime": 100,
                     "startSpeed": 1, "gravityModifier": 0, "startSize": 0.3, "startColor": [0.1, 0.4, 1, 1],
                     "endColor": [0.1, 0.4, 1, 1]}]},
    {"name": "Label", "components": [
      {"type": "UIRect", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "offsetMin": [-100, 10], "offsetMax": [100, 50]},
      {"type": "Text", "text": "Tap to start", "fontSize": 28}]}
  ]})");
  const Image shot = Shoot({"--level", level.string(), "--seconds", "0.5"}, "480x270");
  ASSERT_TRUE(shot.texture);
  int redLeft = 0, redRight = 0, blueLeft = 0, blueRight = 0, whiteBottom = 0, whiteTop = 0;
  for (int y = 0; y < 270; ++y)
    for (int x = 0; x < 480; ++x) {
      const auto p = shot.At(x, y);
      if (p.r > 200 && p.g < 80 && p.b < 80) ++(x < 240 ? redLeft : redRight);
      if (p.b > 150 && p.r < 80 && p.g < 140) ++(x < 240 ? blueLeft : blueRight);
      if (p.r > 230 && p.g > 230 && p.b > 230) ++(y > 200 ? whiteBottom : whiteTop);
    }
  EXPECT_GT(redLeft, 30);
  EXPECT_EQ(redRight, 0);
  EXPECT_GT(blueRight, 20);
  EXPECT_EQ(blueLeft, 0);
  EXPECT_GT(whiteBottom, 100);
}

TEST_F(PresentationTest, SpritesAndPlayingVideosAreDrawnInTheirRectangles) {
  // A data folder of its own: the level, and a sprite whose left half is blue and right half yellow.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      for (const std::uint8_t c :
           x < 4 ? std::vector<std::uint8_t>{20, 60, 240, 255} : std::vector<std::uint8_t>{250, 220, 20, 255})
        rgba.push_back(c);
  std::string error;
  std::filesystem::create_directories(dir_ / "data" / "Resources" / "UI");
  ASSERT_TRUE(engine::WritePng(dir_ / "data" / "Resources" / "UI" / "badge.png", 8, 4, rgba, error)) << error;
  const std::string video = std::string(SANDBASH_DATA) + "/../tools/vopa/creatives/towerdrop.mp4";
  dir_.Write("data/levels/pictures.json", R"({"objects": [
    {"name": "Camera", "components": [{"type": "Camera", "backgroundColor": [0, 0, 0, 1]}]},
    {"name": "Badge", "components": [
      {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "offsetMin": [10, 10], "offsetMax": [110, 60]},
      {"type": "Image", "sprite": "UI/badge", "filled": true, "fillAmount": 0.5}]},
    {"name": "Square", "components": [
      {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "offsetMin": [200, 20], "offsetMax": [300, 120]},
      {"type": "VideoPlayer", "url": ")" + video +
                                              R"(", "playOnAwake": true}]}
  ]})");
  const Image shot =
      Shoot({"--data-dir", (dir_ / "data").string(), "--level", "pictures", "--seconds", "1"}, "320x240");
  ASSERT_TRUE(shot.texture);
  auto blue = [&](int x, int y) {
    const auto p = shot.At(x, y);
    return p.b > 180 && p.r < 80;
  };
  auto yellow = [&](int x, int y) {
    const auto p = shot.At(x, y);
    return p.r > 200 && p.g > 170 && p.b < 80;
  };
  EXPECT_TRUE(blue(20, 200)) << "the sprite's left half";
  EXPECT_TRUE(blue(55, 200));
  EXPECT_FALSE(yellow(70, 200)) << "the fill shows only half of the sprite";
  EXPECT_FALSE(yellow(100, 200));
  // The video's frame fills its square with more than one colour.
  std::vector<int> seen(64, 0);
  int colours = 0;
  for (int y = 125; y < 215; y += 3)
    for (int x = 205; x < 295; x += 3) {
      const auto p = shot.At(x, y);
      int& bucket = seen[(p.r >> 6) * 16 + (p.g >> 6) * 4 + (p.b >> 6)];
      if (!bucket++) ++colours;
    }
  EXPECT_GE(colours, 3) << "the video's square is blank";
}

TEST_F(PresentationTest, TheScreenshotIsTakenAtTheAskedTime) {
  // A damage number rising 2 m/s: early in the run it is drawn lower than at the end.
  const auto level = dir_.Write("rise.json", R"({"objects": [
    {"name": "Camera", "transform": {"position": [0, 3, -10]}, "components": [{"type": "Camera"}]},
    {"name": "Hit", "transform": {"position": [0, 0, 0]},
     "components": [{"type": "DamageNumber", "number": 88, "color": [1, 0.1, 0.1, 1], "lifetime": 100, "riseSpeed": 2}]}
  ]})");
  auto redRow = [](const Image& shot) {
    long sum = 0, count = 0;
    for (int y = 0; y < shot.texture->height(); ++y)
      for (int x = 0; x < shot.texture->width(); ++x)
        if (const auto p = shot.At(x, y); p.r > 200 && p.g < 80 && p.b < 80) sum += y, ++count;
    return count > 0 ? double(sum) / double(count) : -1.0;
  };
  const Image early = Shoot({"--level", level.string(), "--seconds", "2", "--screenshot-at", "0.2"});
  ASSERT_TRUE(early.texture);
  const double earlyRow = redRow(early);
  const Image end = Shoot({"--level", level.string(), "--seconds", "2"});
  ASSERT_TRUE(end.texture);
  const double endRow = redRow(end);
  ASSERT_GT(earlyRow, 0);
  ASSERT_GT(endRow, 0);
  EXPECT_GT(earlyRow - endRow, 20) << "rows from the top: early " << earlyRow << ", end " << endRow;
}

TEST_F(PresentationTest, QSwitchesTheOnScreenJoystickOff) {
  // The game starts on the on-screen stick; its knob sits at the pad's centre at the bottom left.
  struct Case {
    const char* script;
    bool joystick;
  };
  const Case cases[] = {{"", true}, {"0.5 key Q tap\n", false}, {"0.5 key Q tap\n1.0 key Q tap\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto script = dir_.Write("input.txt", c.script);
    const Image shot = Shoot({"--level", "first", "--seconds", "2", "--input", script.string()}, "400x300");
    ASSERT_TRUE(shot.texture);
    // The pad: radius 0.12 of the shorter side (36 px), centre 1.6 radii from the bottom left corner.
    const auto knob = shot.At(58, 300 - 58);
    const bool white = knob.r > 180 && knob.g > 180 && knob.b > 180;
    EXPECT_EQ(white, c.joystick);
  }
}

// The tester overlay opened with its desktop key (F1) darkens the game and covers the on-screen stick; its
// lists of ad events and of the SDK inspector start at the top of their columns.
TEST_F(PresentationTest, TheTesterOverlayCoversTheGameViewAndListsFromTheTop) {
  const auto remote = dir_.Write("remote.json", R"({"TESTER_GUI_ON": "TRUE"})");
  const auto script = dir_.Write("input.txt", "3 key F1 tap\n");
  const Image shot = Shoot({"--consent", "accept-after=0.5", "--remote-config", remote.string(), "--input",
                            script.string(), "--seconds", "5"},
                           "400x300");
  ASSERT_TRUE(shot.texture);
  const auto knob = shot.At(58, 300 - 58);
  EXPECT_FALSE(knob.r > 180 && knob.g > 180 && knob.b > 180) << "the stick's knob shows through the panel";
  // White title text in the event column (x 36..64 %): in its top tenth, not around its middle.
  auto whiteRows = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 146; x < 254; ++x)
        if (const auto p = shot.At(x, y); p.r > 220 && p.g > 220 && p.b > 220) ++n;
    return n;
  };
  EXPECT_GT(whiteRows(6, 36), 10);
  EXPECT_EQ(whiteRows(120, 180), 0);
}

#ifdef SANDBASH_EXE
// A full-screen ad covers the game and its HUD: the mediation's rewarded video shows as a panel in the
// middle of a dark cover, with its close button counting down in the top right corner. (A first session
// starts its ads a few seconds in: the request comes at 6 s.)
TEST_F(PresentationTest, AFullScreenAdIsDrawnOverTheGameAndItsHud) {
  const Image shot = Shoot({"--consent", "accept-after=0.2", "--mediation", "rewarded-fill=1", "--ad-requests",
                            "6:rewarded", "--seconds", "8", "--screenshot-at", "7.5"},
                           "320x180");
  ASSERT_TRUE(shot.texture);
  const auto panel = shot.At(160, 60);
  EXPECT_GT(panel.b, 180) << "the ad's panel in the middle";
  EXPECT_LT(panel.r, 90);
  const auto cover = shot.At(10, 170);
  EXPECT_LT(cover.r + cover.g + cover.b, 120) << "the dark cover over the game";
  const auto bar = shot.At(40, 12);  // where the HUD's red hit-point bar is
  EXPECT_LT(bar.r, 120) << "the HUD is under the cover";
}

TEST(WindowTest, TheWindowOpensDrawsFramesAndClosesUnderXvfb) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run is not installed (package xvfb); the window cannot be tried here";
  test_support::TempDir dir;
  // xvfb-run -a takes a free display number; SDL must use X11 rather than the tests' offscreen driver.
  const std::string command = "xvfb-run -a -s '-screen 0 640x480x24 -nolisten tcp' env -u SDL_VIDEODRIVER '" +
                              std::string(SANDBASH_EXE) +
                              "' play --level first --seconds 2 --window-size 320x200" +
                              " --persistent-dir '" + (dir / "p").string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("play: level=first window seconds=2"), std::string::npos) << out;
  EXPECT_NE(out.find("done: frames="), std::string::npos) << out;
  const auto drawn = out.find("drawn: frames=");
  ASSERT_NE(drawn, std::string::npos) << out;
  // Frames keep coming (how many depends on the machine: a sanitizer build under llvmpipe draws a few).
  EXPECT_GT(std::atoi(out.c_str() + drawn + 14), 1) << out;
}

// Runs a shell command; its output (both streams) and exit code.
std::pair<std::string, int> RunShell(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {"popen failed", -1};
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// `text` in single quotes, for the shell.
std::string Quoted(const std::string& text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('\'');
  quoted.append(text);
  quoted.push_back('\'');
  return quoted;
}

std::string SummaryField(const std::string& out, const std::string& key) {
  const auto done = out.rfind("done:");
  if (done == std::string::npos) return {};
  const auto at = out.find(" " + key + "=", done);
  if (at == std::string::npos) return {};
  const auto start = at + key.size() + 2;
  return out.substr(start, out.find_first_of(" \n", start) - start);
}

// What a window run records replays headless to the same end: its frames run on the engine's clock.
TEST(WindowTest, ARunRecordedInTheWindowReplaysHeadlessToTheSameState) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run is not installed (package xvfb); the window cannot be tried here";
  test_support::TempDir dir;
  const std::string exe = Quoted(SANDBASH_EXE);
  // Steering that changes between frames and fixed steps, and a switch to the keyboard.
  const auto script = dir.Write(
      "steer.txt", "0 joystick 1 0\n1.37 joystick -0.4 0.2\n2.61 key Q tap\n3.05 axis Horizontal 1\n");
  const std::string common =
      " play --level first --seconds 4 --window-size 320x200 --input " + Quoted(script.string());
  const std::string recording = (dir / "recorded.txt").string();
  const auto [window, windowCode] =
      RunShell("xvfb-run -a -s '-screen 0 640x480x24 -nolisten tcp' env -u SDL_VIDEODRIVER " + exe + common +
               " --persistent-dir " + Quoted((dir / "w").string()) + " --record " + Quoted(recording));
  ASSERT_EQ(windowCode, 0) << window;
  ASSERT_NE(window.find("play: level=first window"), std::string::npos) << window;
  std::ifstream file(recording);
  const std::string recorded((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(recorded.find("# pointer positions are pixels of a 320x200 screen"), std::string::npos)
      << recorded;
  const auto [replay, replayCode] =
      RunShell(exe + " play --level first --seconds 4 --window-size 320x200 --headless --input " +
               Quoted(recording) + " --persistent-dir " + Quoted((dir / "h").string()));
  ASSERT_EQ(replayCode, 0) << replay;
  const std::string state = SummaryField(window, "state");
  ASSERT_EQ(state.size(), 16u) << window;
  EXPECT_EQ(SummaryField(replay, "state"), state) << window << replay;
}

// A display that does not answer is an error, unless headless play was allowed for that case.
TEST(WindowTest, ADisplayThatCannotBeOpenedFailsOrFallsBackWhenAllowed) {
  test_support::TempDir dir;
  const std::string run =
      "env -u SDL_VIDEODRIVER DISPLAY=:4711 WAYLAND_DISPLAY= XDG_RUNTIME_DIR= " + Quoted(SANDBASH_EXE) +
      " play --level first --seconds 2 --persistent-dir " + Quoted((dir / "p").string());
  const auto [failed, failedCode] = RunShell(run);
  EXPECT_EQ(failedCode, 1) << failed;
  EXPECT_NE(failed.find("play: the display cannot be opened (DISPLAY=:4711"), std::string::npos) << failed;
  EXPECT_EQ(failed.find("done:"), std::string::npos) << failed;
  const auto [fell, fellCode] = RunShell(run + " --headless-fallback");
  EXPECT_EQ(fellCode, 0) << fell;
  EXPECT_NE(fell.find("; playing headless (--headless-fallback)"), std::string::npos) << fell;
  EXPECT_NE(fell.find("play: level=first headless seconds=2"), std::string::npos) << fell;
  EXPECT_NE(fell.find("done: frames=60 "), std::string::npos) << fell;
}
#endif

}  // namespace
