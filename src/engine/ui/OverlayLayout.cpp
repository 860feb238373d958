/*
 * Decides where overlay boxes and labels go by comparing axis-aligned rectangles. HudRects gathers
 * the occupied areas from the live UI objects, and its result can be handed to PlaceHelpBox as the
 * areas to avoid. StackApart works on a plain list instead. Both placement functions change only
 * y, and both repeat their passes because one move can cause a new overlap.
 */
#include "engine/ui/OverlayLayout.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

#include <algorithm>

namespace engine {

namespace {

// A screen that covers the game (a result panel, a loading cover) rather than sitting beside it.
constexpr float kCoverShare = 0.9f;

bool Covers(const ScreenRect& r, float w, float h) { return r.width >= w * kCoverShare && r.height >= h * kCoverShare; }

bool Drawn(const Component& c) {
  return dynamic_cast<const Image*>(&c) || dynamic_cast<const Text*>(&c) || dynamic_cast<const Button*>(&c) ||
         dynamic_cast<const Slider*>(&c);
}

}  // namespace

bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
  // Strict comparisons: rectangles that merely touch do not overlap, so a box moved exactly to an
  // edge counts as clear.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::vector<ScreenRect> HudRects(float screenWidth, float screenHeight) {
  std::vector<ScreenRect> out;
  for (const UIRect* rect : GameObject::FindObjectsOfType<UIRect>()) {
    const GameObject& object = rect->gameObject();
    bool drawn = false;
    for (const Component* c : object.GetComponents<Component>()) drawn = drawn || (c->enabled() && Drawn(*c));
    if (!drawn) continue;
    bool onCover = false;
    // Walks from the object up through its parents, so a small label on a covering panel is left
    // out with the panel.
    for (const Transform* t = &object.transform(); t && !onCover; t = t->parent())
      onCover = t->gameObject().GetComponent<UIRect>() &&
                Covers(ResolveScreenRect(t->gameObject(), screenWidth, screenHeight), screenWidth, screenHeight);
    if (!onCover) out.push_back(ResolveScreenRect(object, screenWidth, screenHeight));
  }
  return out;
}

ScreenRect PlaceHelpBox(float screenWidth, float screenHeight, float boxWidth, float boxHeight, float margin,
                        const std::vector<ScreenRect>& avoid) {
  ScreenRect box{screenWidth - margin - boxWidth, screenHeight - margin - boxHeight, boxWidth, boxHeight};
  // Each move only goes down, so a few passes settle it.
  for (std::size_t pass = 0; pass <= avoid.size(); ++pass) {
    bool moved = false;
    for (const ScreenRect& r : avoid)
      if (Overlaps(box, r)) {
        // With margin 10, a box 100 high that meets a rectangle at y 540 goes to 540 - 10 - 100 =
        // 430.
        box.y = r.y - margin - box.height;
        moved = true;
      }
    if (!moved) break;
  }
  return box;
}

void StackApart(std::vector<ScreenRect>& rects, float gap) {
  for (std::size_t i = 1; i < rects.size(); ++i) {
    // Each move only goes up, past one earlier rectangle at a time.
    for (std::size_t pass = 0; pass < i; ++pass) {
      bool moved = false;
      for (std::size_t j = 0; j < i; ++j) {
        // Growing the earlier rectangle by gap above and below makes a too narrow space count as
        // an overlap. With gap 4 and an earlier one at y 100, height 20, the grown one spans 96 to
        // 124, and a label at 110 moves to 124.
        ScreenRect grown = rects[j];
        grown.y -= gap;
        grown.height += 2 * gap;
        if (Overlaps(rects[i], grown)) {
          rects[i].y = rects[j].y + rects[j].height + gap;
          moved = true;
        }
      }
      if (!moved) break;
    }
  }
}

}  // namespace engine
