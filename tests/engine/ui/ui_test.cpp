// Screen UI state: rectangles, buttons that only press when they can, sliders that clamp.
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/ui/UI.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(UIRectTest, AnchorsAndOffsetsPlaceTheRectangle) {
  UIRect rect;
  // Anchors are fractions of the screen: 0.25 and 0.75 of 800 put the sides at 200 and 600. Both y
  // anchors are 0, so the height comes from the offsets alone, 40 - 10 = 30.
  rect.anchorMin = {0.25f, 0};
  rect.anchorMax = {0.75f, 0};
  rect.offsetMin = {0, 10};
  rect.offsetMax = {0, 40};
  const ScreenRect r = rect.Resolve(800, 600);
  EXPECT_FLOAT_EQ(r.x, 200);
  EXPECT_FLOAT_EQ(r.y, 10);
  EXPECT_FLOAT_EQ(r.width, 400);
  EXPECT_FLOAT_EQ(r.height, 30);
  // The left and lower edges belong to the rectangle; one pixel further left is outside.
  EXPECT_TRUE(r.Contains({200, 10}));
  EXPECT_FALSE(r.Contains({199, 10}));
  // The right side becomes 600 - 500 = 100, left of the left side at 200.
  rect.offsetMax = {-500, 0};  // inverted corners give an empty rectangle, not a negative one
  EXPECT_FLOAT_EQ(rect.Resolve(800, 600).width, 0);
}

TEST(ButtonTest, PressesOnlyWhenInteractableEnabledAndActive) {
  test_support::TestRuntime rt;
  RegisterUITypes();
  auto& object = GameObject::Create("Button");
  auto& button = object.AddComponent<Button>();
  int clicks = 0;
  button.onClick.Add([&] { ++clicks; });
  // Click reports whether the press was accepted; each later refusal must also leave the counter
  // at 1.
  EXPECT_TRUE(button.Click());
  button.interactable = false;
  EXPECT_FALSE(button.Click());
  button.interactable = true;
  button.SetEnabled(false);
  EXPECT_FALSE(button.Click());
  button.SetEnabled(true);
  object.SetActive(false);
  EXPECT_FALSE(button.Click());
  EXPECT_EQ(clicks, 1);
}

TEST(SliderTest, ClampsRoundsAndRaisesOnlyOnChange) {
  Slider slider;
  slider.minValue = 0;
  slider.maxValue = 10;
  slider.wholeNumbers = true;
  std::vector<float> seen;
  slider.onValueChanged.Add([&](float v) { seen.push_back(v); });
  // Rounding and clamping come before the comparison with the current value: 3.6 becomes 4, 99
  // becomes 10 and -1 becomes 0, which makes three events for four calls.
  slider.SetValue(3.6f);
  slider.SetValue(4.2f);  // rounds to 4 again: no event
  slider.SetValue(99);
  slider.SetValue(-1);
  EXPECT_EQ(seen, (std::vector<float>{4, 10, 0}));
  EXPECT_FLOAT_EQ(slider.NormalizedValue(), 0);
}

TEST(ImageTest, FillAmountIsClamped) {
  Image image;
  image.SetFillAmount(0.375f);
  EXPECT_FLOAT_EQ(image.fillAmount, 0.375f);
  image.SetFillAmount(2);
  EXPECT_FLOAT_EQ(image.fillAmount, 1);
}

}  // namespace
}  // namespace engine
