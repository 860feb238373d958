// The pointer side of the screen UI: button presses, slider drags and the on-screen joystick.
#include "engine/core/GameObject.h"
#include "engine/ui/UI.h"
#include "engine/ui/UIPointer.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

namespace {

using engine::Vector2;
// The screen size handed to each Update and ResolveScreenRect call in these tests; the expected
// pixels are worked out against it.
constexpr float kW = 800, kH = 600;

engine::GameObject& MakeRect(const char* name, Vector2 min, Vector2 max) {
  auto& o = engine::GameObject::Create(name);
  auto& r = o.AddComponent<engine::UIRect>();
  // With both anchors at the origin the offsets are plain pixels, so for an object without a
  // parent min and max are the rectangle's corners on screen.
  r.anchorMin = r.anchorMax = {0, 0};
  r.offsetMin = min;
  r.offsetMax = max;
  return o;
}

// One gesture: the pointer goes down at `down`, moves to `up` while held, and is released there.
// `clicks` is expected both from the button's event and from the pointer's own counter.
struct Press {
  const char* what;
  Vector2 down, up;
  bool active = true, interactable = true;
  int clicks;
};

class ButtonPressTest : public ::testing::TestWithParam<Press> {};

TEST_P(ButtonPressTest, AClickNeedsPressAndReleaseOverThePressableButton) {
  test_support::TestRuntime rt;
  const Press p = GetParam();
  auto& o = MakeRect("Restart", {100, 100}, {300, 160});
  auto& button = o.AddComponent<engine::Button>();
  button.interactable = p.interactable;
  int clicked = 0;
  button.onClick.Add([&] { ++clicked; });
  o.SetActive(p.active);
  engine::UIPointer pointer;
  // The first update only hovers, so the second is a clear change from released to held. The third
  // moves while held and the fourth releases. In "dragged off" the release at (500, 400) lies
  // outside 100..300 by 100..160, so no click may follow.
  pointer.Update(p.down, false, kW, kH);
  pointer.Update(p.down, true, kW, kH);
  pointer.Update(p.up, true, kW, kH);
  pointer.Update(p.up, false, kW, kH);
  EXPECT_EQ(clicked, p.clicks) << p.what;
  EXPECT_EQ(pointer.clicks(), p.clicks) << p.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ButtonPressTest,
                         ::testing::Values(Press{"inside", {150, 120}, {160, 130}, true, true, 1},
                                           Press{"dragged off", {150, 120}, {500, 400}, true, true, 0},
                                           Press{"began outside", {500, 400}, {150, 120}, true, true, 0},
                                           Press{"hidden panel", {150, 120}, {150, 120}, false, true, 0},
                                           Press{
                                               "not interactable", {150, 120}, {150, 120}, true, false, 0}));

TEST(UIPointerTest, RectanglesNestInTheirParentsAndLabelsFillTheirButton) {
  test_support::TestRuntime rt;
  auto& panel = MakeRect("Panel", {100, 100}, {500, 300});
  auto& button =
      engine::GameObject::Create(engine::GameObjectDef{.name = "Button", .parent = &panel.transform()});
  auto& r = button.AddComponent<engine::UIRect>();
  // The panel spans 400 by 200 from (100, 100). Anchors 0.5..1 across give x 300..500, and the
  // left offset of 10 moves the start to 310, leaving a width of 190. Anchors 0..0.5 in y give
  // 100..200.
  r.anchorMin = {0.5f, 0};
  r.anchorMax = {1, 0.5f};
  r.offsetMin = {10, 0};
  // The label gets no UIRect of its own, so it must resolve to the rectangle of its parent.
  auto& label =
      engine::GameObject::Create(engine::GameObjectDef{.name = "Label", .parent = &button.transform()});
  const engine::ScreenRect b = engine::ResolveScreenRect(button, kW, kH);
  EXPECT_FLOAT_EQ(b.x, 310);
  EXPECT_FLOAT_EQ(b.y, 100);
  EXPECT_FLOAT_EQ(b.width, 190);
  EXPECT_FLOAT_EQ(b.height, 100);
  const engine::ScreenRect l = engine::ResolveScreenRect(label, kW, kH);
  EXPECT_FLOAT_EQ(l.x, b.x);
  EXPECT_FLOAT_EQ(l.width, b.width);
  // With neither a UIRect nor a parent, an object resolves to the whole screen.
  const engine::ScreenRect top = engine::ResolveScreenRect(engine::GameObject::Create("Cover"), kW, kH);
  EXPECT_FLOAT_EQ(top.width, kW);
  EXPECT_FLOAT_EQ(top.height, kH);
}

TEST(UIPointerTest, TheTopmostButtonTakesThePress) {
  test_support::TestRuntime rt;
  auto& under = MakeRect("Under", {0, 0}, {400, 400}).AddComponent<engine::Button>();
  // Both rectangles contain (150, 150), so only the stacking decides; the button created later is
  // expected to win.
  auto& over = MakeRect("Over", {100, 100}, {200, 200}).AddComponent<engine::Button>();
  int u = 0, o = 0;
  under.onClick.Add([&] { ++u; });
  over.onClick.Add([&] { ++o; });
  engine::UIPointer pointer;
  pointer.Update({150, 150}, true, kW, kH);
  pointer.Update({150, 150}, false, kW, kH);
  EXPECT_EQ(o, 1);
  EXPECT_EQ(u, 0);
}

TEST(UIPointerTest, SlidersFollowTheDrag) {
  test_support::TestRuntime rt;
  auto& slider = MakeRect("Volume", {100, 50}, {300, 70}).AddComponent<engine::Slider>();
  slider.maxValue = 10;
  engine::UIPointer pointer;
  pointer.Update({110, 60}, true, kW, kH);
  // The slider spans x 100..300, so 250 lies at 150 / 200 = 0.75 of its width, which on a range of
  // 0 to 10 is 7.5.
  pointer.Update({250, 60}, true, kW, kH);
  EXPECT_FLOAT_EQ(slider.value, 7.5f);
  // The pointer has left the rectangle, yet the slider keeps the drag it began with and clamps to
  // its maximum.
  pointer.Update({900, 60}, true, kW, kH);  // past the end
  EXPECT_FLOAT_EQ(slider.value, 10);
  pointer.Update({900, 60}, false, kW, kH);
  pointer.Update({100, 60}, false, kW, kH);  // moving without a press changes nothing
  EXPECT_FLOAT_EQ(slider.value, 10);
}

TEST(UIPointerTest, TheJoystickGivesADirectionOfAtMostOneAndRestsWhenLetGo) {
  test_support::TestRuntime rt;
  engine::UIPointer pointer;
  // An idle update passes in the screen size before the pad's centre is read. `pad` is a reference
  // and shows later changes, while `c` is a copy that stays put.
  pointer.Update({0, 0}, false, kW, kH);
  const auto& pad = pointer.joystick;
  const Vector2 c = pad.centre;
  pointer.Update(c, true, kW, kH);
  ASSERT_TRUE(pad.held);
  // The knob is the pointer's distance from the centre divided by the radius, so half a radius
  // reads as 0.5.
  pointer.Update(c + Vector2(pad.radius * 0.5f, 0), true, kW, kH);
  EXPECT_NEAR(pad.knob.x, 0.5f, 1e-5);
  pointer.Update(c + Vector2(0, pad.radius * 5), true, kW, kH);  // far above: full up, no more
  EXPECT_NEAR(pad.knob.y, 1, 1e-5);
  EXPECT_NEAR(glm::length(pad.knob), 1, 1e-5);
  pointer.Update(c, false, kW, kH);
  EXPECT_FALSE(pad.held);
  EXPECT_EQ(pad.knob, Vector2(0, 0));

  // A press far from the pad, or with the pad switched off, leaves it alone.
  pointer.Update({kW - 10, kH - 10}, true, kW, kH);
  EXPECT_FALSE(pad.held);
  pointer.Update({kW - 10, kH - 10}, false, kW, kH);
  // The last press repeats the spot that took hold earlier, so only the switch can explain why the
  // pad stays free.
  pointer.joystick.enabled = false;
  pointer.Update(c, true, kW, kH);
  EXPECT_FALSE(pad.held);
}

}  // namespace
