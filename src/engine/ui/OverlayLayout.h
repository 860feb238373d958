// Where the window puts what it draws over the game: the help box beside the HUD rather than on it, and
// floating labels (damage numbers) apart from each other. Screen rectangles in pixels, origin bottom left.
#pragma once

#include "engine/ui/UI.h"

#include <vector>

namespace engine {

bool Overlaps(const ScreenRect& a, const ScreenRect& b);

// The rectangles of what the player watches during play: every active, enabled image, text, button and
// slider on a UI rectangle, except screens that cover (nearly) all of it and everything on them.
std::vector<ScreenRect> HudRects(float screenWidth, float screenHeight);

// A box of the given size in the top right corner, `margin` from the edges, moved down below every
// rectangle of `avoid` it would cover.
ScreenRect PlaceHelpBox(float screenWidth, float screenHeight, float boxWidth, float boxHeight, float margin,
                        const std::vector<ScreenRect>& avoid);

// Moves each rectangle up, in order, until it is `gap` pixels clear of every earlier one it overlapped;
// the first keeps its place.
void StackApart(std::vector<ScreenRect>& rects, float gap);

}  // namespace engine
