// Input: key edges that never collapse within a frame, axis smoothing, the script format and its timing.
#include "engine/input/Input.h"
#include "engine/core/Runtime.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace engine;

namespace {

// Input is a static interface whose state outlives a single test, so the fixture resets it on both
// sides: a key left held or an event left waiting by one test can't reach the next. Tests feed
// events first and then call Update(kFrame), because fed events become readable at an Update. The
// fixed 0.1 s frame keeps the smoothing arithmetic easy to follow.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { Input::Reset(); }
  void TearDown() override { Input::Reset(); }
  static constexpr float kFrame = 0.1f;
};

// Uses EXPECT rather than ASSERT because GoogleTest's fatal assertions need a function returning
// void. On a parse failure the test is marked failed and carries on with an empty script, so
// callers that index into the events must check their count first.
InputScript ParseOrFail(std::string_view text) {
  std::vector<std::string> errors;
  auto script = InputScript::Parse(text, "test.input", errors);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
  return script.value_or(InputScript());
}

}  // namespace

TEST_F(InputTest, KeyEdgesLastOneFrameAndNeverCollapse) {
  // Down and up fed between the same two frames: down is seen for one frame, up in the next.
  Input::FeedKey(KeyCode::Space, true);
  Input::FeedKey(KeyCode::Space, false);
  Input::FeedKey(KeyCode::Space, true);  // a second press, a frame later still
  struct Frame {
    bool held, down, up;
  };
  // The three queued events are spread over frames, one edge of the key in each: press in frame 0,
  // release in frame 1, second press in frame 2. Frame 3 has nothing left to apply, so the key
  // reads held without an edge.
  const Frame expected[] = {
      {true, true, false}, {false, false, true}, {true, true, false}, {true, false, false}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    Input::Update(kFrame);
    EXPECT_EQ(Input::GetKey(KeyCode::Space), expected[i].held);
    EXPECT_EQ(Input::GetKeyDown(KeyCode::Space), expected[i].down);
    EXPECT_EQ(Input::GetKeyUp(KeyCode::Space), expected[i].up);
  }
  // A repeated "down" of a held key is no new edge.
  Input::FeedKey(KeyCode::Space, true);
  // The key is still held from the second press, so feeding another "down" changes nothing: held
  // stays true and no down edge appears.
  Input::Update(kFrame);
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(Input::anyKey());

  // Events of other keys behind a deferred one wait too, so their order is kept.
  Input::FeedKey(KeyCode::W, true);
  Input::FeedKey(KeyCode::W, false);
  Input::FeedKey(KeyCode::A, true);
  // The press of W is applied here, but its release is a second edge of the same key and has to
  // wait. A was fed after that release, so it waits too, although A itself has no earlier edge in
  // this frame.
  Input::Update(kFrame);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::W));
  EXPECT_FALSE(Input::GetKey(KeyCode::A));
  // The release of W and the press of A belong to different keys, so both can be applied in this
  // one frame.
  Input::Update(kFrame);
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
}

// The raw axis jumps straight to the direction of the held keys, while the smoothed one moves
// towards it by at most 0.3 a frame. Each step starts from the state the previous one left, so the
// order of the table matters.
TEST_F(InputTest, AxesSmoothTowardsTheKeysAndSnapOnReversal) {
  struct Step {
    const char* what;
    KeyCode key;  // None: no change
    bool down;
    float raw, smoothed;  // after one 0.1 s frame
  };
  // Sensitivity and gravity 3 per second: 0.3 per frame of 0.1 s.
  const Step steps[] = {
      {"press right", KeyCode::D, true, 1, 0.3f},
      {"hold", KeyCode::None, false, 1, 0.6f},
      {"hold", KeyCode::None, false, 1, 0.9f},
      {"reaches 1", KeyCode::None, false, 1, 1.0f},
      {"release", KeyCode::D, false, 0, 0.7f},
      {"falls back", KeyCode::None, false, 0, 0.4f},
      {"left arrow snaps through 0", KeyCode::LeftArrow, true, -1, -0.3f},
      {"both directions cancel", KeyCode::RightArrow, true, 0, 0.0f},
  };
  // Traced through the table: 0.9 + 0.3 would overshoot and stops at 1, and the release then falls
  // by 0.3 to 0.7 and 0.4. Pressing left at 0.4 first drops the value to 0 and then moves it to
  // -0.3; without the snap it would read 0.1. With both arrows held the target is 0, and -0.3
  // returns to it in one frame.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.key != KeyCode::None) Input::FeedKey(s.key, s.down);
    Input::Update(kFrame);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), s.raw);
    // The smoothed value is a sum of rounded float steps, hence the wider tolerance than for the
    // raw value.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), s.smoothed, 1e-5f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 0);
  }
}

// Keys and fed analog values compete by magnitude, not by sign or by which came last.
TEST_F(InputTest, FedAnalogValuesWinWhenLargerThanTheKeys) {
  Input::FeedAxis("Vertical", 0.5f);
  Input::Update(kFrame);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 0.5f);
  Input::FeedKey(KeyCode::S, true);  // a full key press outweighs it
  Input::Update(kFrame);
  // The key gives -1 and the analog value was 0.5; the larger size wins, so the result is -1 and
  // not the sum of -0.5.
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), -1.0f);
  Input::FeedAxis("Vertical", 7.0f);  // clamped
  Input::FeedKey(KeyCode::S, false);
  Input::Update(kFrame);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 1.0f);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Sideways"), 0.0f);  // no such axis: 0 (and a console error)
}

TEST_F(InputTest, TouchesBeginMoveAndEnd) {
  Input::FeedTouch(3, TouchPhase::Began, {10, 20});
  Input::FeedTouch(3, TouchPhase::Moved, {15, 20});  // waits: the touch is seen beginning first
  Input::Update(kFrame);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  // The waiting move is applied now. Its delta is measured from the position at which the touch
  // began: 15 - 10 = 5 in x and 0 in y.
  Input::Update(kFrame);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(5, 0));
  // No event was fed for this frame, so the finger is still listed but counts as stationary.
  Input::Update(kFrame);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  Input::FeedTouch(3, TouchPhase::Ended, {15, 25});
  Input::Update(kFrame);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  // An ended touch stays listed for the one frame that reports its end, and is dropped by the next
  // Update.
  Input::Update(kFrame);
  EXPECT_EQ(Input::touchCount(), 0);
}

// A covered game gets no keys, axes or joystick; the cover reads its keys through; the keys go on behind
// the cover, so what is held when it closes reads held, without a second press.
TEST_F(InputTest, ACoveredGameGetsNoKeysWhileTheCoverReadsThem) {
  Input::SetGameCovered(true);
  Input::FeedKey(KeyCode::Q, true);
  Input::FeedKey(KeyCode::D, true);
  Input::SetVirtualJoystick(0.5f, 1);
  Input::Update(kFrame);
  // Gathers seven different reads as floats, so that a single comparison with a vector of zeros
  // covers them together.
  auto game = [] {
    return std::vector<float>{float(Input::GetKeyDown(KeyCode::Q)), float(Input::GetKey(KeyCode::D)),
                              float(Input::anyKey()), float(Input::anyKeyDown()),
                              Input::GetAxisRaw(Input::kHorizontal), Input::GetAxis(Input::kHorizontal),
                              Input::virtualJoystick().y};
  };
  EXPECT_EQ(game(), std::vector<float>(7, 0.0f));
  {
    // While this object lives, reads go through to the real state even though the game is covered.
    // The same Update serves both views: the press of Q hidden from the game above is still a down
    // edge here.
    const Input::CoverReads cover;
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Q));
    EXPECT_EQ(Input::GetAxisRaw(Input::kHorizontal), 1);
    // Scopes may nest. Both end at the closing brace, the inner one first, and the game's blocked
    // reads must then be back in force.
    const Input::CoverReads nested;
  }
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Q)) << "back to the game's reads once the scopes end";
  Input::FeedKey(KeyCode::Q, false);
  // The release of Q is consumed by this Update while the game is still covered, so no up edge is
  // left over to surprise the game once the cover closes.
  Input::Update(kFrame);
  Input::SetGameCovered(false);
  Input::Update(kFrame);
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Q));
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::Q)) << "its release went by behind the cover";
  // D was pressed behind the cover and never released, so the game finds it held.
  EXPECT_TRUE(Input::GetKey(KeyCode::D));
  EXPECT_EQ(Input::GetAxisRaw(Input::kHorizontal), 1);
  EXPECT_FLOAT_EQ(Input::virtualJoystick().y, 1);
  Input::SetGameCovered(true);
  // The fixture relies on this as well: its Reset would otherwise leave later tests covered and
  // reading zeros.
  Input::Reset();
  EXPECT_FALSE(Input::gameCovered()) << "a reset uncovers the game";
}

TEST(InputScriptFormat, ReadsEveryKindOfLine) {
  const InputScript script = ParseOrFail(
      "# warm-up\n"
      "0.0 axis Horizontal 1\n"
      "\n"
      "2.5   key space down   # any letter case\n"
      "3 key Return tap\n"
      "4 joystick 0.5 -1\n"
      "5 mouse 100 200\n"
      "5 button 1 up\n"
      "6 touch 2 moved 1 2\n");
  const auto& e = script.events();
  // Six lines give one event each and the tap gives two, so there are eight. The count is asserted
  // before the indexing below.
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0].event.kind, InputEvent::Kind::Axis);
  EXPECT_EQ(e[0].event.axis, Input::AxisIndex("Horizontal"));
  EXPECT_FLOAT_EQ(e[0].event.value.x, 1.0f);
  EXPECT_EQ(e[1].event.key, KeyCode::Space);
  EXPECT_DOUBLE_EQ(e[1].time, 2.5);
  // Comment lines and blank lines count towards the line number: the comment is 1, the axis 2, the
  // blank 3 and this key 4.
  EXPECT_EQ(e[1].line, 4);
  EXPECT_TRUE(e[2].event.down);  // tap: down, then up
  EXPECT_FALSE(e[3].event.down);
  EXPECT_EQ(e[3].event.key, KeyCode::Return);
  EXPECT_EQ(e[4].event.value, Vector2(0.5f, -1.0f));
  EXPECT_EQ(e[6].event.button, 1);
  EXPECT_EQ(e[7].event.phase, TouchPhase::Moved);
  // The duration is the time of the last event.
  EXPECT_DOUBLE_EQ(script.duration(), 6.0);
}

TEST(InputScriptFormat, RefusesBadLinesNamingLineAndFault) {
  struct Case {
    const char* line;
    const char* mention;
  };
  const Case cases[] = {
      {"x key A down", "starts with its time"},
      {"-1 key A down", "starts with its time"},
      {"1", "nothing after the time"},
      {"1 key Spcae down", "unknown key 'Spcae'"},
      {"1 key A pressed", "expected down, up or tap"},
      {"1 key A", "takes 2 values"},
      {"1 axis Sideways 1", "unknown axis 'Sideways'"},
      {"1 axis Horizontal 1.5", "from -1 to 1"},
      {"1 axis Horizontal fast", "from -1 to 1"},
      {"1 joystick 2 0", "from -1 to 1"},
      {"1 button 4 down", "0, 1 or 2"},
      {"1 touch 1.5 began 0 0", "whole number"},
      {"1 touch 1 lifted 0 0", "began, moved or ended"},
      {"1 jump", "unknown event 'jump'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> errors;
    auto script = InputScript::Parse(std::string("0 key A down\n") + c.line + "\n", "run.input", errors);
    EXPECT_FALSE(script.has_value());
    // One faulty line must give exactly one message and no script, even though the line before it
    // was good.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("run.input:2: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.mention), std::string::npos) << errors[0];
  }
  std::vector<std::string> errors;
  // Both lines are valid by themselves; the script is refused because the second goes back from 2
  // s to 1 s.
  EXPECT_FALSE(InputScript::Parse("2 key A down\n1 key A up\n", "run.input", errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("time order"), std::string::npos);
  errors.clear();
  EXPECT_FALSE(InputScript::Load("/nonexistent/run.input", errors));
  EXPECT_EQ(errors.size(), 1u);
}

TEST(InputScriptTiming, EventsApplyAtTheFirstFrameThatReachesTheirTime) {
  const test_support::TempDir dir("sandbash-input");
  RuntimeDef def;
  def.targetFrameRate = 10;  // frames at 0.0, 0.1, 0.2, ... seconds of the script
  def.persistentDir = dir.path();
  Runtime runtime(def);
  InputSystem& input = RegisterInput(runtime);
  // An event applies at the first frame whose script time has reached it: 0.25 falls between
  // frames 2 (0.2 s) and 3 (0.3 s), so the press shows in frame 3. The release at 0.3 is due in
  // frame 3 too, but as the key's second edge it moves to frame 4. The tap at 0.5 splits the same
  // way over frames 5 and 6.
  input.Play(
      ParseOrFail("0.0 axis Horizontal 1\n"
                  "0.25 key Space down\n"
                  "0.3 key Space up\n"  // due at the frame after the press anyway
                  "0.5 key F1 tap\n"));
  std::vector<int> spaceDown, spaceUp, f1Down, f1Up;
  for (int frame = 0; frame < 10; ++frame) {
    // Running a frame both plays the script and updates Input, so the test never calls Update
    // itself.
    runtime.Frame();
    if (Input::GetKeyDown(KeyCode::Space)) spaceDown.push_back(frame);
    if (Input::GetKeyUp(KeyCode::Space)) spaceUp.push_back(frame);
    if (Input::GetKeyDown(KeyCode::F1)) f1Down.push_back(frame);
    if (Input::GetKeyUp(KeyCode::F1)) f1Up.push_back(frame);
    if (frame == 0) {
      EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
    }
  }
  EXPECT_EQ(spaceDown, std::vector<int>{3});
  EXPECT_EQ(spaceUp, std::vector<int>{4});
  EXPECT_EQ(f1Down, std::vector<int>{5});
  EXPECT_EQ(f1Up, std::vector<int>{6});
  EXPECT_FALSE(input.playing());
  // Smoothing ran on the engine clock: 0.1 s per frame, full after 4 frames.
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);
}

// Records what a script fed (and what the live source fed) frame by frame, then plays the recording in a
// new run: every frame reads the same input.
TEST(InputRecording, ARecordingPlaysBackFrameForFrame) {
  const test_support::TempDir dir("sandbash-record");
  // Turns each frame's state into one string, so that two runs can be compared as lists.
  // beforeFrame runs ahead of the frame, so what it feeds is part of that same frame's reading.
  auto readings = [](Runtime& runtime, int frames, const std::function<void(int)>& beforeFrame) {
    std::vector<std::string> seen;
    for (int frame = 0; frame < frames; ++frame) {
      beforeFrame(frame);
      runtime.Frame();
      const std::string space = std::to_string(Input::GetKey(KeyCode::Space));
      seen.push_back(space + std::to_string(Input::GetKeyDown(KeyCode::A)) +
                     " " + std::to_string(Input::GetAxisRaw("Horizontal")) + " " +
                     std::to_string(Input::virtualJoystick().x) + " " + std::to_string(Input::mousePosition().y) +
                     " " + std::to_string(Input::touchCount()));
    }
    return seen;
  };
  std::string recorded;
  std::vector<std::string> original;
  {
    // The first runtime lives in its own block and is destroyed before the second is created, so
    // the playback can't lean on the recording run.
    RuntimeDef def;
    def.targetFrameRate = 30;
    def.persistentDir = dir.path();
    Runtime runtime(def);
    InputSystem& input = RegisterInput(runtime);
    input.Play(ParseOrFail("0.1 axis Horizontal -0.25\n0.2 key Space tap\n0.2 key A down\n0.5 joystick 0.5 -1\n"
                           "0.5 touch 2 began 10 20\n0.6 touch 2 ended 10 20\n"));
    auto recorder = std::make_shared<InputRecorder>();
    input.Record(recorder);
    original = readings(runtime, 30, [](int frame) {
      // These feeds come from outside the script. The playback below feeds nothing by hand, so the
      // mouse position and the release of A can match only if the recorder captured them.
      if (frame == 7) Input::FeedMousePosition({3, 44});  // the live source is recorded too
      if (frame == 9) Input::FeedKey(KeyCode::A, false);
    });
    recorded = recorder->Text();
    const auto path = dir / "recorded.txt";
    // Save reports failure through its returned text; an empty string means the file was written.
    ASSERT_EQ(recorder->Save(path), "");
    std::vector<std::string> errors;
    ASSERT_TRUE(InputScript::Load(path, errors)) << recorded;
  }
  RuntimeDef def;
  def.targetFrameRate = 30;
  def.persistentDir = dir.path();
  Runtime runtime(def);
  InputSystem& input = RegisterInput(runtime);
  input.Play(ParseOrFail(recorded));
  // On a mismatch the recorded script is printed, which shows whether an event is missing or has
  // landed on the wrong frame.
  EXPECT_EQ(readings(runtime, 30, [](int) {}), original) << recorded;
}
