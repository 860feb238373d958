// Glyph checks on TrueType files through stb_truetype.
#include "framework/core/FontUtility.h"

#include "framework/core/Log.h"

#include <stb_truetype.h>

#include <fstream>
#include <iterator>
#include <mutex>

namespace Norvel::Utility {

struct Font::Impl {
  std::vector<std::uint8_t> bytes;  // stbtt_fontinfo points into these
  stbtt_fontinfo info{};
};

// Defined here, where Impl is complete, as unique_ptr needs to delete it.
Font::~Font() = default;

std::shared_ptr<Font> Font::FromBytes(std::vector<std::uint8_t> bytes, std::string name) {
  auto impl = std::make_unique<Impl>();
  // Moved into place before stbtt_InitFont, which keeps a pointer to the data. Moving the
  // unique_ptr later leaves the buffer where it is.
  impl->bytes = std::move(bytes);
  // Empty input gets -1, so stb_truetype is never handed an empty buffer.
  const int offset = impl->bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(impl->bytes.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&impl->info, impl->bytes.data(), offset)) {
    Log::ErrorFormat("'{0}' is not a TrueType font file; pass a .ttf file.", name);
    return nullptr;
  }
  std::shared_ptr<Font> font(new Font());  // the constructor is private to keep fonts loaded through here
  font->impl_ = std::move(impl);
  font->name_ = std::move(name);
  return font;
}

std::shared_ptr<Font> Font::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Log::ErrorFormat("Font file '{0}' could not be read; check that it exists.", file.string());
    return nullptr;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FromBytes(std::move(bytes), file.filename().string());
}

bool Font::HasCharacter(char32_t c) const {
  // Glyph index 0 means the font has no glyph for the character.
  return stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(c)) != 0;
}

namespace {
std::mutex gFontMutex;
std::shared_ptr<Font> gDefaultFont;
bool gDefaultLoaded = false;
}  // namespace

std::shared_ptr<Font> FontUtility::DefaultFont() {
  std::lock_guard lock(gFontMutex);
  if (!gDefaultLoaded) {
    // Set before loading, so a failed load is not retried: later calls return null until
    // SetDefaultFont supplies a font. The lock is held during the load, so concurrent first
    // callers wait for it.
    gDefaultLoaded = true;
    if (!gDefaultFont) gDefaultFont = Font::Load(std::filesystem::path(kBuiltInFontFile));
  }
  return gDefaultFont;
}

void FontUtility::SetDefaultFont(std::shared_ptr<Font> font) {
  std::lock_guard lock(gFontMutex);
  gDefaultFont = std::move(font);
  // Also stops the built-in font from being loaded later, even when `font` is null.
  gDefaultLoaded = true;
}

bool FontUtility::FontHasCharacter(const Font& font, char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\r':
    case 127:
    case 160:
    case 8217:
      return true;
    default:
      return font.HasCharacter(c);
  }
}

// Decodes the UTF-8 text one character at a time and stops at the first one missing. The result
// can be null if the default font failed to load.
std::shared_ptr<Font> FontUtility::ValidateText(std::shared_ptr<Font> sourceFont, std::string_view text) {
  if (!sourceFont) return DefaultFont();
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length; a stray continuation byte (0x80 to 0xBF) counts as
    // one character.
    std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text is taken as a single byte, which keeps the loop
    // below within bounds.
    if (i + len > text.size()) len = 1;
    // Masks off the length bits. For E2 80 99, len is 3 and the mask 0x0F leaves 2; the loop then
    // makes 128 and 8217, which FontHasCharacter accepts without asking the font.
    char32_t cp = len == 1 ? b0 : b0 & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const std::string_view character = text.substr(i, len);
    i += len;
    if (cp > 0xFFFF) continue;  // two UTF-16 units: not checked
    if (!FontHasCharacter(*sourceFont, cp)) {
      Log::WarningFormat("Unsupported character {0} ({1}) in text \"{2}\"", character,
                         static_cast<std::uint32_t>(cp), text);
      return DefaultFont();
    }
  }
  return sourceFont;
}

}  // namespace Norvel::Utility
