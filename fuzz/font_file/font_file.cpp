// Fuzzes the font reader with any bytes as a font file: it is refused (with a logged error) or answers
// which characters it has, for every kind of character the game's texts use.
#include "../FuzzFiles.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "framework/core/FontUtility.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Norvel::Utility::Font;
  using Norvel::Utility::FontUtility;
  static const bool quiet = [] {
    engine::Console::SetQuiet(true);
    engine::Console::SetFileEnabled(false);
    engine::Application::Configure(fuzz_files::Scratch() / "data", fuzz_files::Scratch() / "persistent",
                                   fuzz_files::Scratch() / "cache");
    return true;
  }();
  (void)quiet;
  auto font = Font::FromBytes(std::vector<std::uint8_t>(data, data + size), "fuzz.ttf");
  if (!font) return 0;
  for (char32_t c : {U'\0', U'A', U'z', U' ', U'\u00e9', U'\u20ac', U'\u4e2d', U'\uffff', U'\U0001F600',
                     U'\U0010FFFF', static_cast<char32_t>(0x110000), static_cast<char32_t>(0xFFFFFFFF)})
    (void)font->HasCharacter(c);
  (void)FontUtility::ValidateText(font, "Sandbash Rally \u00e9\u20ac\u4e2d");
  return 0;
}
