// Glyph checks on TrueType files through stb_truetype.
#include "framework/core/FontUtility.h"

#include "framework/core/Log.h"

#include <stb_truetype.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace Norvel::Utility {

namespace {

// Big-endian reads of a font file; every caller has checked that the bytes are there.
std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] << 8 | b[at + 1]);
}
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) { return U16(b, at) << 16 | U16(b, at + 2); }
bool Has(const std::vector<std::uint8_t>& b, std::uint64_t at, std::uint64_t length) {
  return at <= b.size() && length <= b.size() - at;
}

struct Table {
  std::size_t offset = 0, length = 0;
};

// A font file's tables as its directory (at `start`) lists them; false when the directory or a table the
// font needs lies outside the file. Only fonts with TrueType outlines are taken. The checks are those the
// font reader relies on, which trusts the offsets it reads.
bool ReadDirectory(const std::vector<std::uint8_t>& b, std::size_t start, Table& cmap) {
  if (!Has(b, start, 12)) return false;
  const std::uint32_t count = U16(b, start + 4);
  if (!Has(b, start + 12, std::uint64_t(count) * 16)) return false;
  struct Need {
    const char* tag;
    std::size_t minimum;  // bytes read from the table's start
    bool found = false;
    Table table;
  } needs[] = {{"cmap", 4}, {"head", 54}, {"hhea", 36}, {"hmtx", 0}, {"loca", 0}, {"glyf", 0}, {"maxp", 6}};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = start + 12 + 16 * std::size_t(i);
    const Table table{U32(b, entry + 8), U32(b, entry + 12)};
    for (Need& need : needs) {
      if (need.found || std::memcmp(&b[entry], need.tag, 4) != 0) continue;
      if (!Has(b, table.offset, table.length) || table.length < need.minimum) return false;
      need.found = true;
      need.table = table;
    }
  }
  for (const Need& need : needs)
    if (!need.found && std::strcmp(need.tag, "maxp") != 0) return false;
  cmap = needs[0].table;
  // The encoding records of the character map.
  return Has(b, cmap.offset + 4, std::uint64_t(U16(b, cmap.offset + 2)) * 8) &&
         std::uint64_t(U16(b, cmap.offset + 2)) * 8 + 4 <= cmap.length;
}

// The character map the glyph lookup uses (Unicode, or Microsoft's Unicode encodings; the last listed
// wins), as an offset into the file; 0 when there is none.
std::size_t ChooseCharacterMap(const std::vector<std::uint8_t>& b, const Table& cmap) {
  std::size_t chosen = 0;
  const std::uint32_t records = U16(b, cmap.offset + 2);
  for (std::uint32_t i = 0; i < records; ++i) {
    const std::size_t record = cmap.offset + 4 + 8 * std::size_t(i);
    const std::uint32_t platform = U16(b, record), encoding = U16(b, record + 2);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    const std::uint64_t at = std::uint64_t(cmap.offset) + U32(b, record + 4);
    if (unicode && Has(b, at, 2)) chosen = static_cast<std::size_t>(at);
  }
  return chosen;
}

// The glyph of a character in the map at `m` (formats 0, 4, 6, 12 and 13); 0 when it has none or when
// the map's data lie outside the file.
std::uint32_t FindGlyph(const std::vector<std::uint8_t>& b, std::size_t m, char32_t c) {
  const std::uint32_t format = U16(b, m);
  switch (format) {
    case 0:
      return c < 256 && Has(b, m + 6, 256) ? b[m + 6 + c] : 0;
    case 6: {
      if (!Has(b, m, 10)) return 0;
      const std::uint32_t first = U16(b, m + 6), count = U16(b, m + 8);
      if (c < first || c - first >= count || !Has(b, m + 10 + 2 * std::size_t(c - first), 2)) return 0;
      return U16(b, m + 10 + 2 * std::size_t(c - first));
    }
    case 4: {
      if (c > 0xFFFF || !Has(b, m, 14)) return 0;
      const std::size_t segments = U16(b, m + 6) / 2;
      const std::size_t ends = m + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                        ranges = deltas + 2 * segments;
      if (!Has(b, ranges, 2 * segments)) return 0;
      for (std::size_t i = 0; i < segments; ++i) {
        if (U16(b, ends + 2 * i) < c) continue;
        const std::uint32_t start = U16(b, starts + 2 * i);
        if (start > c) return 0;
        const std::uint32_t delta = U16(b, deltas + 2 * i), range = U16(b, ranges + 2 * i);
        if (range == 0) return (c + delta) & 0xFFFF;
        const std::uint64_t at = std::uint64_t(ranges) + 2 * i + range + 2 * std::uint64_t(c - start);
        if (!Has(b, at, 2)) return 0;
        const std::uint32_t glyph = U16(b, static_cast<std::size_t>(at));
        return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
      }
      return 0;
    }
    case 12:
    case 13: {
      if (!Has(b, m, 16)) return 0;
      const std::uint64_t groups = U32(b, m + 12);
      if (!Has(b, m + 16, groups * 12)) return 0;
      // Groups are sorted by their first character.
      std::uint64_t low = 0, high = groups;
      while (low < high) {
        const std::uint64_t mid = (low + high) / 2;
        const std::size_t g = m + 16 + static_cast<std::size_t>(mid) * 12;
        const std::uint32_t first = U32(b, g), last = U32(b, g + 4);
        if (c < first) {
          high = mid;
        } else if (c > last) {
          low = mid + 1;
        } else {
          const std::uint32_t glyph = U32(b, g + 8);
          return format == 12 ? glyph + (c - first) : glyph;
        }
      }
      return 0;
    }
    default:
      return 0;  // other formats (2, 8, 10, 14) are not used for Unicode text
  }
}

}  // namespace

struct Font::Impl {
  std::vector<std::uint8_t> bytes;  // stbtt_fontinfo points into these
  stbtt_fontinfo info{};
  std::size_t characterMap = 0;  // offset of the character map read by HasCharacter
};

// Defined here, where Impl is complete, as unique_ptr needs to delete it.
Font::~Font() = default;

std::shared_ptr<Font> Font::FromBytes(std::vector<std::uint8_t> bytes, std::string name) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  const auto& b = impl->bytes;
  // The first font of a collection, or the file's only one.
  std::size_t offset = 0;
  bool readable = Has(b, 0, 4);
  if (readable && std::memcmp(b.data(), "ttcf", 4) == 0) {
    readable = Has(b, 0, 16) && U32(b, 8) >= 1;
    offset = readable ? U32(b, 12) : 0;
  }
  Table cmap;
  readable = readable && ReadDirectory(b, offset, cmap);
  if (readable) impl->characterMap = ChooseCharacterMap(b, cmap);
  if (!readable || impl->characterMap == 0 ||
      !stbtt_InitFont(&impl->info, impl->bytes.data(), static_cast<int>(offset))) {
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

bool Font::HasCharacter(char32_t c) const { return FindGlyph(impl_->bytes, impl_->characterMap, c) != 0; }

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
