/*
 * Computes screen rectangles and holds the state changes of the UI components. A rectangle is
 * resolved from the top of the transform tree downwards, each UIRect narrowing or shifting the
 * area its parent hands it. Clicks and slider moves are checked against the component's state
 * first and reach listeners only if they count. The Reflect functions list the fields under the
 * names the type registry knows, and RegisterUITypes must run before those types can be found
 * there.
 */
#include "engine/ui/UI.h"

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

namespace engine {

void UIRect::Reflect(TypeBuilder<UIRect>& t) {
  t.Base<Component>();
  t.Field("anchorMin", &UIRect::anchorMin);
  t.Field("anchorMax", &UIRect::anchorMax);
  t.Field("offsetMin", &UIRect::offsetMin);
  t.Field("offsetMax", &UIRect::offsetMax);
}

ScreenRect UIRect::Resolve(float screenWidth, float screenHeight) const {
  return ResolveIn({0, 0, screenWidth, screenHeight});
}

// With an area at x 100 and 200 wide, anchors 0.5 to 1 and offsets 10 and -10, x runs from 210 to
// 290, so the width is 80. Corners that cross give size 0, not a negative one.
ScreenRect UIRect::ResolveIn(const ScreenRect& area) const {
  const float x0 = area.x + anchorMin.x * area.width + offsetMin.x;
  const float y0 = area.y + anchorMin.y * area.height + offsetMin.y;
  const float x1 = area.x + anchorMax.x * area.width + offsetMax.x;
  const float y1 = area.y + anchorMax.y * area.height + offsetMax.y;
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Recurses to the root first, so the cost grows with the depth of the object; a parent without a
// UIRect passes its own area through.
ScreenRect ResolveScreenRect(const GameObject& object, float screenWidth, float screenHeight) {
  const Transform* parent = object.transform().parent();
  const ScreenRect area = parent ? ResolveScreenRect(parent->gameObject(), screenWidth, screenHeight)
                                 : ScreenRect{0, 0, screenWidth, screenHeight};
  if (const auto* rect = object.GetComponent<UIRect>()) return rect->ResolveIn(area);
  return area;
}

void Image::Reflect(TypeBuilder<Image>& t) {
  t.Base<Component>();
  t.Field("color", &Image::color);
  t.Field("filled", &Image::filled);
  t.Field("fillMethod", &Image::fillMethod);
  t.Field("fillAmount", &Image::fillAmount);
  t.Field("sprite", &Image::sprite);
}

void Text::Reflect(TypeBuilder<Text>& t) {
  t.Base<Component>();
  t.Field("text", &Text::text);
  t.Field("color", &Text::color);
  t.Field("fontSize", &Text::fontSize);
  t.Field("alignment", &Text::alignment);
}

void Button::Reflect(TypeBuilder<Button>& t) {
  t.Base<Component>();
  t.Field("interactable", &Button::interactable);
}

bool Button::Click() {
  if (!CanBePressed()) return false;
  onClick.Invoke();
  return true;
}

void Slider::Reflect(TypeBuilder<Slider>& t) {
  t.Base<Component>();
  t.Field("minValue", &Slider::minValue);
  t.Field("maxValue", &Slider::maxValue);
  t.Field("wholeNumbers", &Slider::wholeNumbers);
  t.Field("value", &Slider::value);
}

// The limits are ordered first because std::clamp needs lo <= hi, so a slider with minValue above
// maxValue still works. The value is stored before listeners run, and setting the same value again
// raises nothing.
void Slider::SetValue(float v) {
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  float next = std::clamp(v, lo, hi);
  if (wholeNumbers) next = std::round(next);
  if (next == value) return;
  value = next;
  onValueChanged.Invoke(value);
}

float Slider::NormalizedValue() const { return InverseLerp(minValue, maxValue, value); }

void RegisterUITypes() {
  auto& registry = TypeRegistry::Get();
  registry.RegisterComponent<UIRect>("UIRect");
  registry.RegisterComponent<Image>("Image");
  registry.RegisterComponent<Text>("Text");
  registry.RegisterComponent<Button>("Button");
  registry.RegisterComponent<Slider>("Slider");
}

}  // namespace engine
