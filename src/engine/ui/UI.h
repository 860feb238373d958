// Screen UI components: a rectangle on the screen, filled images, texts, buttons with click lists and
// sliders. They hold the state only; a renderer (the window's UI pass) draws them and feeds pointer
// clicks back through Button::Click and Slider::SetValue, and headless runs and tests press them directly.
//
// Screen space is in pixels with the origin at the bottom left, like the pointer. A UIRect places its
// object between two anchors (fractions of its parent's rectangle, the screen at the top) plus pixel
// offsets; objects without one fill their parent's rectangle (a button's label fills the button).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

#include <string>
#include <utility>

namespace engine {

struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;  // pixels, bottom-left corner
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

class UIRect final : public Component {
 public:
  static void Reflect(TypeBuilder<UIRect>& t);  // "anchorMin", "anchorMax", "offsetMin", "offsetMax"

  // The rectangle on a screen of the given size, as if the object had no parent rectangle.
  ScreenRect Resolve(float screenWidth, float screenHeight) const;
  // The rectangle inside the given one (the parent's).
  ScreenRect ResolveIn(const ScreenRect& area) const;

  Vector2 anchorMin{0, 0};  // fraction of the screen, 0..1
  Vector2 anchorMax{1, 1};
  Vector2 offsetMin{0, 0};  // pixels added to the lower-left corner
  Vector2 offsetMax{0, 0};  // pixels added to the upper-right corner
};

// The rectangle of an object: its UIRect inside its parent's rectangle, or the parent's rectangle itself
// (the whole screen for objects at the top).
ScreenRect ResolveScreenRect(const GameObject& object, float screenWidth, float screenHeight);

enum class FillMethod { Horizontal = 0, Vertical = 1 };

class Image final : public Component {
 public:
  static void Reflect(TypeBuilder<Image>& t);  // "color", "filled", "fillMethod", "fillAmount", "sprite"

  void SetFillAmount(float value) { fillAmount = Clamp01(value); }

  Color color{1, 1, 1, 1};
  bool filled = false;  // a filled image shows only fillAmount of itself, from the left (or the bottom)
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;  // 0..1
  std::string sprite;    // resource path of a texture; empty draws a plain rectangle
};

// Left, Center and Right are centred vertically in the rectangle; the Upper kinds start at its top (lists).
enum class TextAlignment { Left = 0, Center = 1, Right = 2, UpperLeft = 3, UpperCenter = 4, UpperRight = 5 };

class Text final : public Component {
 public:
  static void Reflect(TypeBuilder<Text>& t);  // "text", "color", "fontSize", "alignment"

  std::string text;
  Color color{1, 1, 1, 1};
  float fontSize = 24;  // pixels
  TextAlignment alignment = TextAlignment::Center;
};

class Button final : public Component {
 public:
  static void Reflect(TypeBuilder<Button>& t);  // "interactable"

  // Raises onClick when the button can be pressed: interactable, enabled and its object active. Returns
  // whether it was pressed.
  bool Click();
  bool CanBePressed() const { return interactable && isActiveAndEnabled(); }

  bool interactable = true;
  Event<> onClick;  // not saved: listeners add themselves in code
};

class Slider final : public Component {
 public:
  static void Reflect(TypeBuilder<Slider>& t);  // "minValue", "maxValue", "wholeNumbers", "value"

  // Clamps to minValue..maxValue (rounded with wholeNumbers) and raises onValueChanged when it changed.
  void SetValue(float v);
  float NormalizedValue() const;

  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  float value = 0;
  Event<float> onValueChanged;
};

// Component types of the screen UI. Idempotent.
void RegisterUITypes();

}  // namespace engine

template <>
struct engine::EnumTraits<engine::FillMethod> {
  static constexpr std::pair<engine::FillMethod, const char*> entries[] = {
      {engine::FillMethod::Horizontal, "Horizontal"}, {engine::FillMethod::Vertical, "Vertical"}};
};
template <>
struct engine::EnumTraits<engine::TextAlignment> {
  static constexpr std::pair<engine::TextAlignment, const char*> entries[] = {
      {engine::TextAlignment::Left, "Left"},
      {engine::TextAlignment::Center, "Center"},
      {engine::TextAlignment::Right, "Right"},
      {engine::TextAlignment::UpperLeft, "UpperLeft"},
      {engine::TextAlignment::UpperCenter, "UpperCenter"},
      {engine::TextAlignment::UpperRight, "UpperRight"}};
};
