/*
 * Draws the screen UI and the overlay with ImGui's draw lists and its own small OpenGL backend.
 * Init prepares the ImGui context, the font atlas, the shader and the buffers, and must succeed
 * before Paint draws anything. Paint first records shapes and text in layers, back to front, then
 * sends the recorded lists to OpenGL. Impl owns the GL objects and keeps textures between frames.
 * Init, Paint and the destruction of Impl all make GL calls, so the GL context must be current for
 * each.
 */
#include "engine/ui/UIPainter.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/ui/OverlayLayout.h"
#include "engine/ui/UI.h"

#include <imgui.h>
#include "engine/core/GLLibrary.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>

namespace engine {

namespace {

// GL takes offsets into the bound buffer as pointers.
const void* BufferOffset(std::size_t bytes) {
  return reinterpret_cast<const void*>(bytes);  // NOLINT(performance-no-int-to-ptr)
}

// Turns pixels counted from the top left into clip coordinates, flipping y: on an 800 x 600 screen
// (0, 0) becomes (-1, 1) and (400, 300) becomes (0, 0). The three locations must match the
// attributes set up in Init.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// One shader serves shapes, text and pictures: ImGui points the vertices of plain shapes at a
// white pixel in the font atlas, so the product there is just the vertex colour.
constexpr const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTexture, vUv); }
)";

// Returns the linked program, or 0 with the reason in error. The fragment shader is tried only
// after the vertex shader compiled, so error describes the first failure.
GLuint Build(std::string& error) {
  auto compile = [&](GLenum type, const char* src) -> GLuint {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      glGetShaderInfoLog(s, sizeof log, nullptr, log);
      error = std::string("the UI shader did not compile: ") + log;
      glDeleteShader(s);
      return 0;
    }
    return s;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
  const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, kFragment) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Shaders attached to a program are only marked here and go away with it, so nothing else has to
  // remember them.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    error = "the UI shader did not link";
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Clamps before scaling, so a channel outside 0..1 cannot spill into its neighbour in the packed
// value. 0.5 becomes 128.
ImU32 Col(const Color& c, float alphaScale = 1) {
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a * alphaScale));
}

// Screen rectangle (origin bottom left) to ImGui's corners (origin top left).
void Corners(const ScreenRect& r, float height, ImVec2& min, ImVec2& max) {
  // The top edge in ImGui's terms is the rectangle's y plus its height: on a screen 600 high, y 10
  // with height 50 gives 540 to 590.
  min = ImVec2(r.x, height - (r.y + r.height));
  max = ImVec2(r.x + r.width, height - r.y);
}

// GPU copy of a caller's picture. version tells whether the pixels have changed since the upload;
// used is the mark for the current frame.
struct UITexture {
  GLuint id = 0;
  std::uint64_t version = 0;
  bool used = false;
};

// Makes a texture when id is 0, otherwise replaces the contents under the same name, so the size
// may change too. Clamping to the edge keeps linear filtering from mixing in the opposite side.
// Leaves the texture bound.
GLuint Upload(GLuint id, int w, int h, const std::uint8_t* rgba) {
  if (!id) glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return id;
}

// ImGui only carries this value along; the draw loop in Paint casts it back to the GL name.
ImTextureID TextureId(GLuint id) {
  return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id));  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

// Sprites stay cached by path until the painter goes, while images are dropped after a frame that
// did not draw them.
struct UIPainter::Impl {
  ImGuiContext* context = nullptr;
  ImFont* font = nullptr;
  ImFont* bold = nullptr;
  GLuint program = 0, vao = 0, vbo = 0, ibo = 0, fontTexture = 0;
  std::unordered_map<std::string, GLuint> sprites;  // 0: the sprite could not be read (said once)
  std::unordered_map<const void*, UITexture> images;

  // Also runs when Init gives up halfway, hence the test of each name before it is deleted.
  ~Impl() {
    for (auto& [path, id] : sprites)
      if (id) glDeleteTextures(1, &id);
    for (auto& [key, t] : images)
      if (t.id) glDeleteTextures(1, &t.id);
    if (fontTexture) glDeleteTextures(1, &fontTexture);
    if (ibo) glDeleteBuffers(1, &ibo);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (program) glDeleteProgram(program);
    if (context) ImGui::DestroyContext(context);
  }
};

UIPainter::UIPainter() = default;
// Defaulted here because Impl must be a complete type where its owning pointer is destroyed.
UIPainter::~UIPainter() = default;

// Everything is built in a local Impl that reaches impl_ only at the end, so a failure frees what
// was made and leaves impl_ as it was. A missing font only warns; a shader that cannot be built is
// what makes Init return false.
bool UIPainter::Init(std::string& error) {
  auto im = std::make_unique<Impl>();
  im->context = ImGui::CreateContext();
  // CreateContext does not switch away from a context that is already current, so this one is
  // selected explicitly.
  ImGui::SetCurrentContext(im->context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the UI is stored between runs
  io.LogFilename = nullptr;
  std::error_code ec;
  // Large glyphs, drawn smaller where a text asks for less: crisp at every size the HUD uses.
  constexpr float kAtlasSize = 48;
  // Tested beforehand because ImGui asserts on a font file it cannot open; the error_code overload
  // reports trouble as false instead of throwing.
  if (std::filesystem::is_regular_file(kFontPath, ec)) {
    im->font = io.Fonts->AddFontFromFileTTF(kFontPath, kAtlasSize);
    if (std::filesystem::is_regular_file(kBoldFontPath, ec))
      im->bold = io.Fonts->AddFontFromFileTTF(kBoldFontPath, kAtlasSize);
  }
  if (!im->font) {
    Console::Warning(std::string("UI: the font '") + kFontPath +
                     "' is missing (install fonts-dejavu-core); texts use the built-in font");
    im->font = io.Fonts->AddFontDefault();
  }
  if (!im->bold) im->bold = im->font;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // This builds the atlas, so every font has to be added before it. The pixels belong to the atlas
  // and are not freed here.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  im->program = Build(error);
  if (!im->program) return false;
  glGenTextures(1, &im->fontTexture);
  glBindTexture(GL_TEXTURE_2D, im->fontTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  io.Fonts->SetTexID(TextureId(im->fontTexture));
  glGenVertexArrays(1, &im->vao);
  glGenBuffers(1, &im->vbo);
  glGenBuffers(1, &im->ibo);
  // The vertex array remembers the attribute layout and the index buffer bound while it is active.
  glBindVertexArray(im->vao);
  glBindBuffer(GL_ARRAY_BUFFER, im->vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, im->ibo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        BufferOffset(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), BufferOffset(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  // GL_TRUE scales the colour bytes from 0..255 to 0..1 for the shader.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                        BufferOffset(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
  impl_ = std::move(im);
  return true;
}

namespace {
// Floor for text that shrinks with its rectangle; a fontSize below it is still respected.
constexpr float kSmallestText = 8;  // pixels
}  // namespace

// Runs once per frame. The counters are reset before the early return, so a frame that draws
// nothing reports zero. Later additions to the draw list cover earlier ones, which makes the order
// of the blocks below the order of the layers.
void UIPainter::Paint(float width, float height, float deltaSeconds, const UIOverlay& overlay) {
  drawCalls_ = 0;
  triangles_ = 0;
  if (!impl_ || width <= 0 || height <= 0) return;
  Impl& im = *impl_;
  ImGui::SetCurrentContext(im.context);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(width, height);
  // ImGui requires a positive time step, so a paused or first frame with 0 counts as a sixtieth of
  // a second.
  io.DeltaTime = deltaSeconds > 0 ? deltaSeconds : 1.0f / 60.0f;
  ImGui::NewFrame();
  // The background list spans the whole display and needs no ImGui window.
  ImDrawList* dl = ImGui::GetBackgroundDrawList();

  auto text = [&](ImFont* font, float size, ImVec2 topLeft, ImU32 col, const std::string& s, bool shadow) {
    if (shadow) {
      // A dark rim all round (and a drop below it): white text stays readable on a bright fill or sky.
      const ImU32 dark = IM_COL32(0, 0, 0, static_cast<int>(((col >> IM_COL32_A_SHIFT) & 0xFF) * 0.6f));
      // The rim grows with the text: 2 pixels at size 36, and 1 pixel from size 18 down.
      const float o = std::max(1.0f, size / 18);
      for (const ImVec2 d : {ImVec2(-o, 0), ImVec2(o, 0), ImVec2(0, -o), ImVec2(0, o), ImVec2(o, o)})
        dl->AddText(font, size, ImVec2(topLeft.x + d.x, topLeft.y + d.y), dark, s.c_str());
    }
    dl->AddText(font, size, topLeft, col, s.c_str());
  };
  // No wrapping and practically no width limit, so the extent is that of the text as drawn by the
  // helper above.
  auto measure = [&](ImFont* font, float size, const std::string& s) {
    return font->CalcTextSizeA(size, 1e9f, 0, s.c_str());
  };

  // Clears the marks; drawImage sets them again, and the loop after the last layer deletes the
  // textures still unmarked.
  for (auto& [key, t] : im.images) t.used = false;
  auto drawImage = [&](const ScreenImage& picture) {
    ImVec2 min, max;
    Corners(picture.rect, height, min, max);
    if (!picture.rgba) {  // no picture: a plain rectangle of the tint (covers, panels)
      dl->AddRectFilled(min, max, Col(picture.tint));
      return;
    }
    // The key identifies the cached texture, so a picture with pixels but no key is not drawn.
    if (!picture.key || picture.width <= 0 || picture.height <= 0) return;
    UITexture& t = im.images[picture.key];
    // A new entry has id 0 and is uploaded at once. After that the key alone cannot show that the
    // pixels changed, so the caller has to change version.
    if (!t.id || t.version != picture.version) {
      t.id = Upload(t.id, picture.width, picture.height, picture.rgba);
      t.version = picture.version;
    }
    t.used = true;
    dl->AddImage(TextureId(t.id), min, max, ImVec2(0, 0), ImVec2(1, 1), Col(picture.tint));
  };
  for (const ScreenImage& picture : overlay.images) drawImage(picture);
  // Loads a sprite on first use and returns its texture, or 0 if that failed. The failure is
  // cached as well, so the loader is asked and the warning given once per path, not every frame.
  auto sprite = [&](const std::string& path) -> GLuint {
    auto it = im.sprites.find(path);
    if (it != im.sprites.end()) return it->second;
    GLuint id = 0;
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    // The byte count must match the size exactly, because glTexImage2D reads w * h * 4 bytes
    // whatever the vector holds.
    if (spriteLoader && spriteLoader(path, w, h, rgba) && w > 0 && h > 0 &&
        rgba.size() == static_cast<std::size_t>(w) * h * 4)
      id = Upload(0, w, h, rgba.data());
    else
      Console::Warning("UI: the sprite '" + path +
                       "' cannot be read; its image is drawn as a plain rectangle");
    im.sprites.emplace(path, id);
    return id;
  };

  // Floating labels stay apart: each one that would cover an earlier one moves up above it.
  labelRects_.clear();
  // All labels are measured before any is drawn, since StackApart needs the whole list. Entry i of
  // labelRects_ belongs to label i. A label's position is its centre, hence the half sizes.
  for (const ScreenLabel& label : overlay.labels) {
    const ImVec2 size = measure(im.bold, label.size, label.text);
    labelRects_.push_back({label.position.x - size.x / 2, label.position.y - size.y / 2, size.x, size.y});
  }
  StackApart(labelRects_, kLabelGap);
  for (std::size_t i = 0; i < overlay.labels.size(); ++i) {
    const ScreenLabel& label = overlay.labels[i];
    const ScreenRect& r = labelRects_[i];
    const ImVec2 topLeft(r.x, height - r.y - r.height);
    text(im.bold, label.size, topLeft, Col(label.color), label.text, true);
  }

  // The stick and the help box belong to the game view: every UI panel (the HUD's screens, overlays)
  // is drawn over them.
  if (overlay.pointer && overlay.showJoystick) {
    const VirtualJoystickPad& pad = overlay.pointer->joystick;
    const ImVec2 centre(pad.centre.x, height - pad.centre.y);
    dl->AddCircleFilled(centre, pad.radius, IM_COL32(0, 0, 0, pad.held ? 90 : 60), 40);
    dl->AddCircle(centre, pad.radius, IM_COL32(255, 255, 255, 140), 40, 3);
    // The knob offset is in fractions of the radius with y up, so y is subtracted: knob (0, 1) on
    // a radius of 100 lies 100 pixels above the centre.
    const ImVec2 knob(centre.x + pad.knob.x * pad.radius, centre.y - pad.knob.y * pad.radius);
    dl->AddCircleFilled(knob, pad.radius * 0.42f, IM_COL32(255, 255, 255, pad.held ? 230 : 170), 32);
  }

  if (!overlay.helpLines.empty()) {
    // Scales with the screen within limits: 15.6 pixels at height 600, and 20 at 1080, where the
    // product would be 28.08.
    const float size = std::clamp(height * 0.026f, 11.0f, 20.0f);
    float widest = 0;
    for (const auto& line : overlay.helpLines) widest = std::max(widest, measure(im.font, size, line).x);
    const float pad = size * 0.5f;
    // The last line needs no spacing after it, so the box height takes one gap off: three lines at
    // size 20 give 2 * 10 + 3 * 25 - 5 = 90.
    const float lineHeight = size * 1.25f;
    // Top right, unless the HUD is there (a narrow portrait screen): then below it.
    const float boxHeight =
        pad * 2 + lineHeight * static_cast<float>(overlay.helpLines.size()) - (lineHeight - size);
    const ScreenRect box =
        PlaceHelpBox(width, height, widest + 2 * pad, boxHeight, pad, HudRects(width, height));
    const ImVec2 boxMin(box.x, height - box.y - box.height);
    const ImVec2 boxMax(box.x + box.width, height - box.y);
    dl->AddRectFilled(boxMin, boxMax, IM_COL32(0, 0, 0, 110), 6);
    float y = boxMin.y + pad;
    for (const auto& line : overlay.helpLines) {
      text(im.font, size, ImVec2(boxMin.x + pad, y), IM_COL32(255, 255, 255, 235), line, false);
      y += lineHeight;
    }
  }

  // Used below only to compare addresses with the button being drawn.
  const Button* hovered = overlay.pointer ? overlay.pointer->hovered() : nullptr;
  const Button* pressed = overlay.pointer ? overlay.pointer->pressed() : nullptr;
  // Images, buttons, sliders and texts share one pass, so where they overlap, the order
  // FindObjectsOfType returns decides which is on top.
  for (Component* c : GameObject::FindObjectsOfType<Component>()) {
    if (!c->enabled()) continue;
    const GameObject& object = c->gameObject();
    ImVec2 min, max;
    const ScreenRect rect = ResolveScreenRect(object, width, height);
    Corners(rect, height, min, max);
    if (auto* image = dynamic_cast<Image*>(c)) {
      // Cuts the rectangle down to the filled part: 200 pixels from x 10 at 0.25 end at x 60. A
      // vertical fill moves min.y, the top edge here, so the bottom stays in place. An empty fill
      // is skipped altogether.
      if (image->filled) {
        const float f = Clamp01(image->fillAmount);
        if (image->fillMethod == FillMethod::Horizontal)
          max.x = min.x + (max.x - min.x) * f;
        else
          min.y = max.y - (max.y - min.y) * f;
        if (f <= 0) continue;
      }
      // An id of 0, from an empty path or a failed load, falls through to the plain rectangle.
      if (const GLuint id = image->sprite.empty() ? 0 : sprite(image->sprite)) {
        // The fill shows the same part of the picture: from the left, or from the bottom.
        const float f = image->filled ? Clamp01(image->fillAmount) : 1.0f;
        const bool across = image->fillMethod == FillMethod::Horizontal;
        // Texture rows start at the top, so a vertical fill of 0.25 takes v from 0.75 to 1, the
        // lowest quarter. Without a fill f is 1 and both cases give the whole picture.
        dl->AddImage(TextureId(id), min, max, ImVec2(0, across ? 0 : 1 - f), ImVec2(across ? f : 1, 1),
                     Col(image->color));
        continue;
      }
      // Corners are at most 8 pixels and at most a quarter of the height, so thin bars keep their
      // shape. An image as large as the screen gets square corners, or the game would show through
      // at them.
      const float rounding = std::min(8.0f, (max.y - min.y) * 0.25f);
      dl->AddRectFilled(min, max, Col(image->color),
                        rect.width >= width && rect.height >= height ? 0 : rounding);
    } else if (auto* button = dynamic_cast<Button*>(c)) {
      const float rounding = std::min(8.0f, (max.y - min.y) * 0.25f);
      // An Image on the same object serves as the button's face; the default blue or grey is only
      // for buttons without one.
      if (!object.GetComponent<Image>())
        dl->AddRectFilled(min, max,
                          button->CanBePressed() ? IM_COL32(40, 120, 220, 230) : IM_COL32(90, 90, 90, 200),
                          rounding);
      // Pressed is tested first, as a held button is usually hovered too and should get the dark
      // tint.
      if (button == pressed)
        dl->AddRectFilled(min, max, IM_COL32(0, 0, 0, 70), rounding);
      else if (button == hovered)
        dl->AddRectFilled(min, max, IM_COL32(255, 255, 255, 60), rounding);
      if (button->CanBePressed()) dl->AddRect(min, max, IM_COL32(255, 255, 255, 150), rounding, 0, 2);
    } else if (auto* slider = dynamic_cast<Slider*>(c)) {
      const float midY = (min.y + max.y) / 2;
      const float thick = std::max(4.0f, (max.y - min.y) * 0.3f);
      dl->AddRectFilled(ImVec2(min.x, midY - thick / 2), ImVec2(max.x, midY + thick / 2),
                        IM_COL32(0, 0, 0, 120), thick / 2);
      // Clamped so that the knob and the filled part stay on the track.
      const float x = min.x + (max.x - min.x) * Clamp01(slider->NormalizedValue());
      dl->AddRectFilled(ImVec2(min.x, midY - thick / 2), ImVec2(x, midY + thick / 2),
                        IM_COL32(250, 200, 60, 230), thick / 2);
      dl->AddCircleFilled(ImVec2(x, midY), thick * 1.3f, IM_COL32(255, 255, 255, 240));
    } else if (auto* t = dynamic_cast<Text*>(c)) {
      if (t->text.empty() || t->fontSize <= 0) continue;
      // Never taller than its rectangle: a label on a bar shrinks with the bar on a small screen.
      const float size = std::min(t->fontSize, std::max(kSmallestText, max.y - min.y));
      const ImVec2 extent = measure(im.font, size, t->text);
      // Starts as left aligned. In a rectangle from 100 to 300, text 80 wide starts at 160 when
      // centred and at 220 when right aligned.
      float x = min.x;
      const TextAlignment a = t->alignment;
      if (a == TextAlignment::Center || a == TextAlignment::UpperCenter) x = (min.x + max.x - extent.x) / 2;
      if (a == TextAlignment::Right || a == TextAlignment::UpperRight) x = max.x - extent.x;
      const bool upper =
          a == TextAlignment::UpperLeft || a == TextAlignment::UpperCenter || a == TextAlignment::UpperRight;
      // The upper kinds start at the top edge; the others are centred on the measured height.
      text(im.font, size, ImVec2(x, upper ? min.y : (min.y + max.y - extent.y) / 2), Col(t->color), t->text,
           true);
    }
  }

  if (!overlay.banner.empty()) {
    const float size = std::clamp(height * 0.06f, 18.0f, 56.0f);
    const ImVec2 extent = measure(im.bold, size, overlay.banner);
    text(im.bold, size, ImVec2((width - extent.x) / 2, height * 0.06f), IM_COL32(255, 255, 255, 255),
         overlay.banner, true);
  }
  // Above everything: what covers the game and its UI (full-screen ads).
  for (const ScreenImage& picture : overlay.aboveImages) drawImage(picture);
  // These labels keep their exact positions and do not go through StackApart.
  for (const ScreenLabel& label : overlay.aboveLabels) {
    const ImVec2 size = measure(im.bold, label.size, label.text);
    text(im.bold, label.size, ImVec2(label.position.x - size.x / 2, height - label.position.y - size.y / 2),
         Col(label.color), label.text, true);
  }
  // No command recorded this frame uses the textures removed here. erase returns the next entry,
  // so the iterator advances only in the other branch.
  for (auto it = im.images.begin(); it != im.images.end();) {
    if (it->second.used) {
      ++it;
      continue;
    }
    glDeleteTextures(1, &it->second.id);
    it = im.images.erase(it);
  }

  // Ends the frame that NewFrame began; the draw data stays valid until the next NewFrame.
  ImGui::Render();
  const ImDrawData* data = ImGui::GetDrawData();
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha has its own factors so that an opaque target stays opaque: drawing at 0.5 over 1 gives
  // 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glUseProgram(im.program);
  glUniform2f(glGetUniformLocation(im.program, "uScreen"), width, height);
  glUniform1i(glGetUniformLocation(im.program, "uTexture"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(im.vao);
  glBindBuffer(GL_ARRAY_BUFFER, im.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, im.ibo);
  // ImDrawIdx can be configured as 16 or 32 bits, so the GL type follows its size.
  constexpr GLenum kIndexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    // Each list replaces the buffer contents, so its commands must be drawn before the next list
    // is uploaded.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size * sizeof(ImDrawVert)),
                 list->VtxBuffer.Data, GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size * sizeof(ImDrawIdx)),
                 list->IdxBuffer.Data, GL_STREAM_DRAW);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback || cmd.ElemCount == 0) continue;
      // Limited to the screen and skipped when nothing is left, since glScissor rejects a negative
      // width or height.
      const float x0 = std::max(0.0f, cmd.ClipRect.x), y0 = std::max(0.0f, cmd.ClipRect.y);
      const float x1 = std::min(width, cmd.ClipRect.z), y1 = std::min(height, cmd.ClipRect.w);
      if (x1 <= x0 || y1 <= y0) continue;
      // GL counts the scissor box from the bottom: on a height of 600, a clip from y 100 to 200
      // starts at 400 and is 100 high.
      glScissor(static_cast<GLint>(x0), static_cast<GLint>(height - y1), static_cast<GLsizei>(x1 - x0),
                static_cast<GLsizei>(y1 - y0));
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.GetTexID())));
      // IdxOffset counts indices and is turned into bytes; VtxOffset is added to every index of
      // the command.
      glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), kIndexType,
                               BufferOffset(cmd.IdxOffset * sizeof(ImDrawIdx)),
                               static_cast<GLint>(cmd.VtxOffset));
      ++drawCalls_;
      triangles_ += cmd.ElemCount / 3;
    }
  }
  // Culling and depth testing stay off and the viewport stays as set above, so drawing that needs
  // other values must set them itself.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace engine
