// Checks that a font can show a text, with a fallback font for texts it cannot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel::Utility {

// A TrueType font file read into memory; answers which characters it has a glyph for.
class Font {
 public:
  // nullptr (and a logged error) when the file is missing or not a font.
  static std::shared_ptr<Font> Load(const std::filesystem::path& file);
  static std::shared_ptr<Font> FromBytes(std::vector<std::uint8_t> bytes, std::string name);

  const std::string& name() const { return name_; }
  bool HasCharacter(char32_t c) const;

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

 private:
  Font() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string name_;
};

class FontUtility {
 public:
  // The built-in font (DejaVu Sans), loaded on first use; may be replaced.
  static constexpr std::string_view kBuiltInFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static std::shared_ptr<Font> DefaultFont();
  static void SetDefaultFont(std::shared_ptr<Font> font);

  // Layout characters (tab, line breaks, DEL, no-break space, right single quote) count as present.
  static bool FontHasCharacter(const Font& font, char32_t c);
  // `sourceFont`, or the default font (with a warning) at the first character the font lacks. Characters
  // outside the basic multilingual plane are not checked.
  static std::shared_ptr<Font> ValidateText(std::shared_ptr<Font> sourceFont, std::string_view text);
};

}  // namespace Norvel::Utility
