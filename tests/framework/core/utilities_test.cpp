// Casing, right-to-left detection, MD5, timing lines, font checks and the spreadsheet reference.
#include "FrameworkTestSupport.h"

#include "framework/core/CryptographyUtility.h"
#include "framework/core/Exceptions.h"
#include "framework/core/FontUtility.h"
#include "framework/core/GoogleSheetsCache.h"
#include "framework/core/Performance.h"
#include "framework/core/TextUtility.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stb_truetype.h>

#include <fstream>
#include <iterator>

namespace {

using Norvel::Utility::CultureInfo;
using Norvel::Utility::TextCaseFormat;
using Norvel::Utility::TextUtility;

// Each row goes through ToCase with a culture pointer, null unless the casing depends on one. The
// Turkish rows show why it matters: "i" must become "İ" and "I" must become "ı".
TEST(TextCasing, Formats) {
  const CultureInfo turkish{"tr-TR"};
  struct Case {
    const char* text;
    TextCaseFormat format;
    const CultureInfo* culture;
    const char* expected;
  };
  // Casing is one character to one character, so "ß" stays as it is instead of growing to "SS".
  // Sentence case also edits blanks: "  a.b." loses its leading spaces and "two. .three" the space
  // between its full stops, yet the two spaces after "one." stay and a text of blanks alone comes
  // back unchanged.
  const Case cases[] = {
      {"MiXed", TextCaseFormat::Raw, nullptr, "MiXed"},
      {"straße café", TextCaseFormat::UpperCase, nullptr, "STRAßE CAFÉ"},
      {"ÀÉÎ ΣΟΦΙΑ", TextCaseFormat::LowerCase, nullptr, "àéî σοφια"},
      {"istanbul", TextCaseFormat::UpperCase, &turkish, "İSTANBUL"},
      {"ISPARTA", TextCaseFormat::LowerCase, &turkish, "ısparta"},
      {"hello WORLD. again", TextCaseFormat::SentenceCase, nullptr, "Hello world. Again"},
      {"  a.b.", TextCaseFormat::SentenceCase, nullptr, "A.B."},
      {"x", TextCaseFormat::SentenceCase, nullptr, "X"},
      {"", TextCaseFormat::SentenceCase, nullptr, ""},
      {"   ", TextCaseFormat::SentenceCase, nullptr, "   "},
      {"one.  two. .three", TextCaseFormat::SentenceCase, nullptr, "One.  Two..Three"},
      {"the QUICK brown fox", TextCaseFormat::TitleCase, nullptr, "The Quick Brown Fox"},
      {"o'neil and élan-vital", TextCaseFormat::TitleCase, nullptr, "O'neil And Élan-Vital"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextUtility::ToCase(c.text, c.format, c.culture), c.expected)
        << c.text << " / " << int(c.format);
  // The second argument replaces the full stop as the sentence end, so a capital follows each
  // comma here.
  EXPECT_EQ(TextUtility::ToSentenceCase("first, second, third", U','), "First, Second, Third");
  EXPECT_EQ(TextUtility::GetNonWrappedVisualStringFromBdiString("abc", true, TextCaseFormat::UpperCase),
            "ABC");
}

TEST(TextCasing, UnsupportedFormatFollowsTheExceptionPolicy) {
  test_support::ConsoleCapture console;
  // No row above uses the value 9; the cast makes a format that ToCase must treat as unsupported.
  const auto bad = static_cast<TextCaseFormat>(9);
  // The policy is set by a static call and outlives the test, so it is set explicitly before each
  // half. With throwing off, the text comes back uncased and the error goes to the console.
  Norvel::Exceptions::SetThrowExceptions(false);
  EXPECT_EQ(TextUtility::ToCase("Text", bad), "Text");
  // Fatal on purpose: the next line indexes the first error.
  ASSERT_EQ(console.Errors().size(), 1u);
  EXPECT_EQ(console.Errors()[0], "Unsupported TextCaseFormat (Parameter 'format')");
  Norvel::Exceptions::SetThrowExceptions(true);
  EXPECT_THROW(TextUtility::ToCase("Text", bad), Norvel::ArgumentOutOfRangeException);
  // Puts back the non-throwing policy for tests that run later in the same process. EXPECT_THROW
  // doesn't leave the test when it fails, so this line is still reached.
  Norvel::Exceptions::SetThrowExceptions(false);
}

TEST(RightToLeft, Detection) {
  struct Case {
    const char* text;
    bool rtl;
  };
  const Case cases[] = {
      {"", false},
      {"Plain Latin text, 123!", false},
      {"mixed \u05D0 letter", true},                         // Hebrew alef
      {"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", true},  // Arabic
      {"\u0710", true},                                      // Syriac
      {"\u07C0", true},                                      // N'Ko digit
      {"\u05BD", false},                                     // a Hebrew point, just before the table
      {"\u0660", false},                                     // Arabic-Indic digit: class AN, not R/AL
      {"\U00010800", true},                                  // Cypriot syllable
      {"\U0001E800", false},  // Mende Kikakui: right-to-left but beyond the table
      {"\u4E2D\u6587 \U0001F600", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TextUtility::IsAnyCharacterRightToLeft(c.text), c.rtl) << c.text;
  EXPECT_TRUE(TextUtility::IsAnyCharacterRightToLeft(u"ab\u05D0"));
  // The emoji is a surrogate pair in UTF-16. It has to be read as one code point; taking its
  // halves singly would look like broken text, which raises an error.
  EXPECT_FALSE(TextUtility::IsAnyCharacterRightToLeft(u"ab\U0001F600"));
  // The letter before the alef is a single byte, so index 1 is where the alef starts and index 0
  // is the plain "a".
  EXPECT_TRUE(TextUtility::IsCharacterRAndAlCat("a\u05D0", 1));
  EXPECT_FALSE(TextUtility::IsCharacterRAndAlCat("a\u05D0", 0));
}

TEST(RightToLeft, BrokenTextRaisesWithADump) {
  try {
    // The literal is split because a hex escape takes every hex digit that follows it: written in
    // one piece, "b" would become part of the escape instead of the character after the lone high
    // surrogate.
    TextUtility::IsAnyCharacterRightToLeft(
        std::u16string_view(u"a\xD800"
                            u"b"));
    FAIL() << "expected an error";
  } catch (const Norvel::Utility::TextValidationException& e) {
    // The unpaired surrogate can't be written as UTF-8, so the message shows U+FFFD in its place,
    // while the dump keeps the real 16-bit units: 0061 D800 0062.
    EXPECT_EQ(std::string(e.what()),
              "Exception in Right-To-Left text validation.\nOriginal string:\na\uFFFDb\nHex string dump:\n"
              "0061 D800 0062\nInner exception:\n"
              "Found a high surrogate char without a following low surrogate at index: 1.");
  }
  try {
    // 0xC3 opens a two-byte UTF-8 sequence that never gets its second byte. For this overload the
    // dump lists bytes, not 16-bit units.
    TextUtility::IsAnyCharacterRightToLeft("a\xC3");
    FAIL() << "expected an error";
  } catch (const Norvel::Utility::TextValidationException& e) {
    EXPECT_NE(std::string(e.what()).find("Hex string dump:\n61 C3\n"), std::string::npos) << e.what();
  }
  // Surrogates written as UTF-8 are broken text at both ends of their range; the code points around
  // them are not.
  for (const char* surrogate : {"\xED\xA0\x80", "\xED\xBF\xBF"})
    EXPECT_THROW(TextUtility::IsAnyCharacterRightToLeft(surrogate), Norvel::Utility::TextValidationException)
        << surrogate;
  EXPECT_FALSE(TextUtility::IsAnyCharacterRightToLeft("\xED\x9F\xBF"));  // U+D7FF
  EXPECT_FALSE(TextUtility::IsAnyCharacterRightToLeft("\xEE\x80\x80"));  // U+E000
}

TEST(Digest, Md5) {
  using Norvel::Utility::CryptographyUtility;
  EXPECT_EQ(CryptographyUtility::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(CryptographyUtility::MD5("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
  // Text is digested as its UTF-8 bytes: U+00E9 is C3 A9, so both overloads must agree.
  EXPECT_EQ(CryptographyUtility::MD5("\u00E9"),
            CryptographyUtility::MD5(std::span<const std::uint8_t>(std::vector<std::uint8_t>{0xC3, 0xA9})));
  // Every length around the 64-byte blocks and the padding's edge, and a large input, as OpenSSL digests
  // them.
  auto openssl = [](const std::vector<std::uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    // High half of each byte first: 0xD4 gives "d4". MD5's 16 bytes make 32 characters.
    for (unsigned int i = 0; i < length; ++i)
      hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
    return hex;
  };
  std::vector<std::uint8_t> bytes;
  // The buffer holds exactly n bytes when it is compared and grows by one afterwards. The range
  // covers 55 and 56 bytes, where the padding and length stop fitting in the same block, as well
  // as 64, 119, 120 and 128.
  for (std::size_t n = 0; n <= 200; ++n) {
    EXPECT_EQ(CryptographyUtility::MD5(bytes), openssl(bytes)) << n << " bytes";
    bytes.push_back(std::uint8_t(n * 37 + 11));
  }
  bytes.resize(1 << 20);
  // Overwrites the whole megabyte, including what the loop above left. The product is taken before
  // the shift, so i = 100 gives 10000 >> 7 = 78; the cast keeps the low eight bits.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * i >> 7);
  EXPECT_EQ(CryptographyUtility::MD5(bytes), openssl(bytes));
}

TEST(Timing, LinesForEachCase) {
  using Norvel::Diagnostics::Performance;
  test_support::ConsoleCapture console;
  // Ending a key that was never started must only report it, with no exception.
  Performance::EndExecution("never");
  EXPECT_TRUE(console.Contains("The key never already not being currently measured. ignoring"));
  Performance::StartExecution("load");
  // Starts don't nest: the second one is reported and ignored, so the single EndExecution below is
  // enough to stop measuring the key.
  Performance::StartExecution("load");
  EXPECT_TRUE(console.Contains("The key load already is measured. ignoring"));
  Performance::EndExecution("load");
  EXPECT_FALSE(Performance::IsMeasured("load"));
  ASSERT_FALSE(console.lines().empty());
  const std::string& last = console.lines().back().text;
  // rfind with position 0 only matches at the start, which makes this a prefix check. The measured
  // time differs from run to run, so only the fixed text around it is compared.
  EXPECT_EQ(last.rfind("Execution of load ended. Measured time: ", 0), 0u) << last;
  EXPECT_NE(last.find(" 60FPS frames"), std::string::npos);
}

TEST(Fonts, BuiltInFontChecksGlyphs) {
  using Norvel::Utility::FontUtility;
  auto font = FontUtility::DefaultFont();
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->HasCharacter(U'A'));
  EXPECT_TRUE(font->HasCharacter(U'\u05D0'));   // DejaVu Sans has Hebrew
  EXPECT_FALSE(font->HasCharacter(U'\u4E2D'));  // but no CJK
  EXPECT_TRUE(FontUtility::FontHasCharacter(*font, U'\t'));
  // 8217 is U+2019, the right single quotation mark.
  EXPECT_TRUE(FontUtility::FontHasCharacter(*font, 8217));
}

TEST(Fonts, ValidateTextFallsBackAtTheFirstMissingCharacter) {
  using Norvel::Utility::Font;
  using Norvel::Utility::FontUtility;
  // A font whose glyph table answers for nothing but layout characters: the serif font is a real file,
  // and the test uses a character it lacks.
  auto serif = Font::Load("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  ASSERT_NE(serif, nullptr);
  auto fallback = FontUtility::DefaultFont();
  test_support::ConsoleCapture console;
  // The comparison is between pointers: the very same font object has to come back, not an equal
  // one.
  EXPECT_EQ(FontUtility::ValidateText(serif, "Plain text\twith tab"), serif);
  // Neither a fallback nor a console line is expected for the emoji, unlike the Chinese character
  // below.
  EXPECT_EQ(FontUtility::ValidateText(serif, "emoji \U0001F600 skipped"), serif);
  EXPECT_TRUE(console.lines().empty());
  // One missing character switches the whole text to the default font. The console was still empty
  // before this call, so the single line counted next belongs to it; 20013 is 0x4E2D in decimal.
  EXPECT_EQ(FontUtility::ValidateText(serif, "ab\u4E2Dc"), fallback);
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_EQ(console.lines()[0].text, "Unsupported character \u4E2D (20013) in text \"ab\u4E2Dc\"");
  // An unreadable path and unparsable bytes both give null instead of an exception, so callers
  // have to test the result.
  EXPECT_EQ(Font::Load("/nonexistent.ttf"), nullptr);
  EXPECT_EQ(Font::FromBytes({1, 2, 3}, "junk"), nullptr);
}

namespace {

// A TrueType file made of the given tables (tag, body), with its directory; enough for the font reader.
std::vector<std::uint8_t> MakeFont(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& tables) {
  std::vector<std::uint8_t> out;
  // Font files are big-endian, so the high byte goes first: 0x20AC is written as 20 AC.
  auto u16 = [&out](std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  };
  u32(0x10000);
  u16(std::uint32_t(tables.size()));
  u16(0), u16(0), u16(0);
  // Table bodies start after the 12-byte header and one 16-byte record per table: 12 + 16 * 7 =
  // 124 for the seven tables of FontWith. The record size holds only for four-character tags.
  std::uint32_t offset = 12 + 16 * std::uint32_t(tables.size());
  for (const auto& [tag, body] : tables) {
    out.insert(out.end(), tag.begin(), tag.end());
    // Checksum (left zero), offset from the start of the file, length. Bodies are not padded, and
    // the loop below must append them in this same order or the offsets no longer match.
    u32(0), u32(offset), u32(std::uint32_t(body.size()));
    offset += std::uint32_t(body.size());
  }
  for (const auto& table : tables) out.insert(out.end(), table.second.begin(), table.second.end());
  return out;
}

std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : words) out.insert(out.end(), {std::uint8_t(w >> 8), std::uint8_t(w)});
  return out;
}

// One encoding record (Microsoft, Unicode BMP) and the subtable after it.
std::vector<std::uint8_t> CharacterMap(const std::vector<std::uint8_t>& subtable) {
  // Version 0, one record, platform 3, encoding 1, then the 32-bit offset 12: the size of these
  // six words, so the subtable starts right behind them.
  auto cmap = Words({0, 1, 3, 1, 0, 12});
  cmap.insert(cmap.end(), subtable.begin(), subtable.end());
  return cmap;
}

// 'A' and 'B' by delta, the euro sign through the glyph index array.
std::vector<std::uint8_t> Format4() {
  // Delta segments add modulo 65536: 0x41 + (1 - 0x41) gives glyph 1 for "A" and 2 for "B". The
  // euro's range offset of 4 is counted from its own position, word 18, and lands on word 20, the
  // glyph array's 1. The closing 0xFFFF segment wraps to glyph 0, which means missing.
  return Words({4,
                46,
                0,
                6,
                4,
                1,
                2,  // format, length, language, 2 x segments, search
                0x42,
                0x20AC,
                0xFFFF,
                0,  // ends, pad
                0x41,
                0x20AC,
                0xFFFF,  // starts
                (1 - 0x41) & 0xFFFF,
                0,
                1,  // deltas
                0,
                4,
                0,    // range offsets
                1});  // glyph index array
}

std::vector<std::uint8_t> FontWith(const std::vector<std::uint8_t>& cmap) {
  std::vector<std::uint8_t> head(54, 0), hhea(36, 0);
  // The zeroed head table selects short glyph offsets, stored halved: 0, 5 and 10 stand for bytes
  // 0, 10 and 20, the full length of "glyf".
  return MakeFont({{"cmap", cmap},
                   {"glyf", std::vector<std::uint8_t>(20, 0)},
                   {"head", head},
                   {"hhea", hhea},
                   {"hmtx", Words({500, 0, 500, 0})},
                   {"loca", Words({0, 5, 10})},
                   {"maxp", Words({0x5000 >> 16, 0, 2})}});
}

}  // namespace

// Font files come from outside: every offset they hold is checked before it is followed.
TEST(Fonts, DamagedFontFilesAreRefusedOrAnswerWithoutReadingOutsideThem) {
  using Norvel::Utility::Font;
  test_support::ConsoleCapture console;
  // An intact font comes first, to prove that the builder makes files the reader accepts;
  // otherwise the refusals below would prove nothing.
  const auto good = FontWith(CharacterMap(Format4()));
  auto font = Font::FromBytes(good, "tiny.ttf");
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->HasCharacter(U'A'));
  EXPECT_TRUE(font->HasCharacter(U'B'));
  EXPECT_TRUE(font->HasCharacter(U'\u20AC'));
  EXPECT_FALSE(font->HasCharacter(U'C'));
  EXPECT_FALSE(font->HasCharacter(U'\U0001F600'));

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool loads;
    const char* found = "";  // of A, B and E (the euro sign)
  };
  auto truncated = good;
  // The file is 308 bytes, so 278 remain. The directory stays whole, but "hhea" is cut short and
  // the tables after it are gone.
  truncated.resize(good.size() - 30);
  auto manyTables = good;
  manyTables[4] = 0xFF;  // the directory claims 65280 more tables than the file holds
  auto ranges = Format4();
  ranges[2 * 18] = 0x7F;  // the euro segment's range offset points far past the end
  auto segments = Format4();
  segments[2 * 3 + 1] = 0xFE;  // 127 segments in a table of 3
  auto records = CharacterMap(Format4());
  records[3] = 200;  // 200 encoding records
  const std::vector<std::uint8_t> collection = [&] {
    // A collection header of 16 bytes announcing one font at offset 0x7FFF0000. The intact font
    // does follow the header, but nothing points to it.
    auto c = Words({'t' << 8 | 't', 'c' << 8 | 'f', 1, 0, 0, 1, 0x7FFF, 0});
    c.insert(c.end(), good.begin(), good.end());
    return c;
  }();
  // Damage to the directory or the encoding records refuses the file; a bad subtable still loads
  // and just reports characters as missing. With the bad range offset "A" and "B" are still found,
  // since their segment doesn't use it. The last row claims 0xFFFFFFFF groups in a 16-byte
  // subtable, a count that would overflow 32 bits once multiplied by the 12 bytes of a group.
  const Case cases[] = {
      {"three bytes", {0, 1, 0}, false},
      {"a table past the end", truncated, false},
      {"more tables than the directory holds", manyTables, false},
      {"a collection whose font lies past the end", collection, false},
      {"encoding records past the table", FontWith(records), false},
      {"a character map of format 2", FontWith(CharacterMap(Words({2, 518, 0}))), true},
      {"a range offset past the end", FontWith(CharacterMap(ranges)), true, "AB"},
      {"segments past the end", FontWith(CharacterMap(segments)), true},
      {"groups past the end", FontWith(CharacterMap(Words({12, 0, 0, 28, 0, 0, 0xFFFF, 0xFFFF}))), true},
  };
  for (const Case& c : cases) {
    // Adds the row's description to any failure in this pass, since the assertions themselves
    // don't name it.
    SCOPED_TRACE(c.what);
    auto damaged = Font::FromBytes(c.bytes, "damaged.ttf");
    ASSERT_EQ(damaged != nullptr, c.loads);
    if (!damaged) continue;
    std::string found;
    for (const auto& [ch, letter] : {std::pair{U'A', 'A'}, {U'B', 'B'}, {U'\u20AC', 'E'}})
      if (damaged->HasCharacter(ch)) found += letter;
    EXPECT_EQ(found, c.found);
    EXPECT_FALSE(damaged->HasCharacter(U'\uFFFF'));
  }
}

// The glyph lookup answers as the font library does on a real font, character for character.
TEST(Fonts, CharacterLookupAgreesWithTheFontLibrary) {
  const char* const file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  auto font = Norvel::Utility::Font::FromBytes(bytes, "DejaVuSans.ttf");
  ASSERT_NE(font, nullptr);
  stbtt_fontinfo info{};
  // The library keeps a pointer into the buffer instead of a copy, so the bytes must stay alive
  // and unchanged through the loop.
  ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), 0));
  int differences = 0, present = 0;
  // Covers the first three Unicode planes, surrogate values included. Differences are counted
  // rather than asserted one by one, so a broken lookup gives one failure instead of thousands.
  for (char32_t c = 0; c < 0x30000; ++c) {
    const bool library = stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0;
    present += library;
    differences += font->HasCharacter(c) != library;
  }
  // Guards against empty agreement: two lookups that find nothing would also show no differences.
  EXPECT_GT(present, 3000);
  EXPECT_EQ(differences, 0);
}

TEST(GoogleSheets, PreferredSheetGuid) {
  using Norvel::Google::Sheets::GoogleSheetsCache;
  struct Case {
    GoogleSheetsCache cache;
    const char* expected;
  };
  // Names and guids are parallel lists matched by index. A repeated name takes its first entry, so
  // "B" gives "gb" and not "gb2"; a name without a guid at its index, an unknown name and empty
  // lists all give an empty string.
  const Case cases[] = {
      {{"u", {"A", "B", "B"}, {"ga", "gb", "gb2"}, "B"}, "gb"},
      {{"u", {"A", "B"}, {"ga"}, "B"}, ""},
      {{"u", {"A"}, {"ga"}, "C"}, ""},
      {{"u", {}, {}, "A"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cache.PreferredSheetGuid(), c.expected);
}

}  // namespace
