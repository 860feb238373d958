// Where the window draws over the game: labels stacked apart, the help box moved off the HUD, and which
// rectangles count as the HUD.
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/ui/OverlayLayout.h"
#include "engine/ui/UI.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Checks where overlay labels and the help box are placed and which UI rectangles count as
// occupied. Coordinates start at the bottom left, so a rectangle's y is its lower edge and moving
// it up raises y. The first two tests hand plain rectangles to StackApart and PlaceHelpBox; the
// last builds UI objects in a runtime and asks HudRects for theirs, in the same type PlaceHelpBox
// takes as its obstacles.
TEST(StackApartTest, LabelsThatWouldCoverEachOtherAreStackedInOrder) {
  struct Case {
    const char* what;
    std::vector<ScreenRect> in;
    std::vector<float> expectedY;
  };
  // In the last case the third label starts at 10, is raised above the first to 0 + 20 + 2 = 22,
  // then still covers the second and ends at 24 + 20 + 2 = 46. One pass against a single neighbour
  // would stop too early.
  const Case cases[] = {
      {"same place: each one above the last", {{100, 100, 40, 30}, {100, 100, 40, 30}, {105, 95, 60, 30}},
       {100, 132, 164}},
      {"touching only by the gap", {{100, 100, 40, 30}, {120, 131, 40, 30}}, {100, 132}},
      {"apart already: untouched", {{100, 100, 40, 30}, {200, 100, 40, 30}, {100, 140, 40, 30}},
       {100, 100, 140}},
      {"a later one pushed past a second one above", {{0, 0, 50, 20}, {0, 24, 50, 20}, {0, 10, 50, 20}},
       {0, 24, 46}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ScreenRect> rects = c.in;
    StackApart(rects, 2);
    ASSERT_EQ(rects.size(), c.expectedY.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_FLOAT_EQ(rects[i].y, c.expectedY[i]) << i;
      EXPECT_FLOAT_EQ(rects[i].x, c.in[i].x) << "only moved up";
    }
    for (std::size_t i = 0; i < rects.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(Overlaps(rects[i], rects[j])) << i << " " << j;
  }
}

TEST(PlaceHelpBoxTest, TheBoxSitsTopRightUnlessTheHudIsThereThenBelowIt) {
  const std::vector<ScreenRect> bar{{18, 585, 126, 32}};  // a bar along the top left of 360 x 640
  // At the top right the box would span x 112 to 352 and y 572 to 632, which cuts into the bar's x
  // 18 to 144 and y 585 to 617.
  const ScreenRect wide = PlaceHelpBox(360, 640, 240, 60, 8, bar);
  EXPECT_FLOAT_EQ(wide.x, 360 - 8 - 240);
  EXPECT_FLOAT_EQ(wide.y + wide.height, 585 - 8) << "just below the bar";
  EXPECT_FALSE(Overlaps(wide, bar[0]));
  const ScreenRect narrow = PlaceHelpBox(1280, 720, 240, 60, 8, {{64, 655, 448, 36}});
  EXPECT_FLOAT_EQ(narrow.y, 720 - 8 - 60) << "room beside the bar: top right";
  // Two rectangles in a column: below both.
  const ScreenRect both = PlaceHelpBox(360, 640, 240, 60, 8, {{18, 585, 126, 32}, {150, 500, 60, 70}});
  // Dropping below the bar alone would put the box at y 517 to 577, still over the second
  // rectangle, so it has to move again.
  EXPECT_FLOAT_EQ(both.y + both.height, 500 - 8);
}

TEST(HudRectsTest, DrawnRectanglesCountButCoveringScreensAndWhatIsOnThemDoNot) {
  test_support::TestRuntime rt;
  RegisterUITypes();
  auto& bar = GameObject::Create("Bar");
  auto& barRect = bar.AddComponent<UIRect>();
  barRect.anchorMin = {0.1f, 0.9f};
  barRect.anchorMax = {0.4f, 0.95f};
  bar.AddComponent<Image>();
  auto& layoutOnly = GameObject::Create("Layout only");
  layoutOnly.AddComponent<UIRect>().anchorMax = {0.5f, 0.5f};
  auto& panel = GameObject::Create("Panel");
  // The anchors are left at their defaults, which cover the screen, so the panel is left out and
  // the title parented to it goes with it.
  panel.AddComponent<UIRect>();
  panel.AddComponent<Image>();
  auto& title = GameObject::Create("Title");
  title.transform().SetParent(&panel.transform());
  auto& titleRect = title.AddComponent<UIRect>();
  titleRect.anchorMin = {0.2f, 0.6f};
  titleRect.anchorMax = {0.8f, 0.8f};
  title.AddComponent<Text>().text = "YOU WIN";
  auto& hidden = GameObject::Create("Hidden");
  hidden.AddComponent<UIRect>();
  hidden.AddComponent<Image>().SetEnabled(false);

  const std::vector<ScreenRect> rects = HudRects(1000, 500);
  ASSERT_EQ(rects.size(), 1u);
  // The bar's anchors times the 1000 x 500 screen: 0.1 gives x = 100, 0.9 gives y = 450, and 0.4 -
  // 0.1 gives a width of 300.
  EXPECT_FLOAT_EQ(rects[0].x, 100);
  EXPECT_FLOAT_EQ(rects[0].y, 450);
  EXPECT_FLOAT_EQ(rects[0].width, 300);
}

}  // namespace
}  // namespace engine
