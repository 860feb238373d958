// Casing (UTF-8, per code point, with the Turkish and Azeri dotted/dotless i) and right-to-left detection.
#include "framework/core/TextUtility.h"
#include "framework/core/Utf8.h"

#include "framework/core/Exceptions.h"

#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace Norvel::Utility {
namespace {

// The C.UTF-8 locale carries the Unicode case mappings and classes; it is built into the C library.
locale_t UnicodeLocale() {
  // Created once on first use and kept for the life of the process. If "C.UTF-8" cannot be opened,
  // the plain "C" locale stands in, and casing beyond ASCII is then not to be relied on.
  static locale_t l = [] {
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc ? loc : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return l;
}

// Guards gCurrentCulture, which is read and written by value so that no reference escapes the
// lock.
std::mutex gCultureMutex;
CultureInfo gCurrentCulture;

struct Decoded {
  char32_t cp = 0;
  std::size_t length = 0;  // 0: invalid
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Decoded DecodeUtf8(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1};
  // The lead byte gives the length. 0x80 to 0xBF are continuation bytes and 0xC0 and 0xC1 could
  // start only overlong forms, so these yield 0. The size check below must come before any further
  // byte is read.
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (len == 0 || b0 > 0xF4 || i + len > s.size()) return {};
  // Strips the length bits of the lead byte. For E2 82 AC the mask is 0x0F, leaving 2; adding six
  // bits at a time gives 0x82, then 0x20AC.
  char32_t cp = b0 & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Two-byte forms need no overlong test, as a lead of at least 0xC2 already gives 0x80 or more.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return {};
  return {cp, len};
}


// Code points of the text; invalid bytes become U+FFFD so casing never fails.
std::vector<char32_t> CodePoints(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = DecodeUtf8(s, i);
    if (d.length == 0) {
      out.push_back(0xFFFD);
      // Advancing by one byte lets decoding resume at the next valid character. A cut-off E2 82
      // before "A" thus becomes two U+FFFD and then "A".
      ++i;
    } else {
      out.push_back(d.cp);
      i += d.length;
    }
  }
  return out;
}

std::string ToUtf8(const std::vector<char32_t>& cps, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  std::string out;
  to = std::min(to, cps.size());
  for (std::size_t i = from; i < to; ++i) AppendUtf8(out, cps[i]);
  return out;
}

// Compares the language part alone: "tr-TR" is cut to "tr", and a name without a separator is used
// whole. The comparison is case-sensitive.
bool IsTurkic(const CultureInfo& c) {
  auto lang = c.name.substr(0, c.name.find_first_of("-_"));
  return lang == "tr" || lang == "az";
}

CultureInfo Resolve(const CultureInfo* culture) { return culture ? *culture : CultureInfo::CurrentCulture(); }

// The Turkic pairs must be tested before the locale mapping, which would turn "i" into "I". One
// code point gives exactly one, so a letter such as "ß" cannot expand to "SS".
char32_t Upper(char32_t c, bool turkic) {
  if (turkic && c == U'i') return U'\u0130';
  if (turkic && c == U'\u0131') return U'I';
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), UnicodeLocale()));
}

char32_t Lower(char32_t c, bool turkic) {
  if (turkic && c == U'I') return U'\u0131';
  if (turkic && c == U'\u0130') return U'i';
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), UnicodeLocale()));
}

// The three extra code points are no-break spaces, which iswspace_l may not count as white space.
bool IsSpace(char32_t c) {
  return iswspace_l(static_cast<wint_t>(c), UnicodeLocale()) || c == 0xA0 || c == 0x2007 || c == 0x202F;
}
bool IsLetter(char32_t c) { return iswalpha_l(static_cast<wint_t>(c), UnicodeLocale()); }

std::string HexDump(std::string_view s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

std::string HexDump(std::u16string_view s) {
  std::string out;
  char buf[8];
  for (char16_t c : s) {
    if (!out.empty()) out += ' ';
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

// Makes malformed UTF-16 printable for the validation message: a lone surrogate becomes U+FFFD
// instead of failing again.
std::string Utf16ToUtf8Lossy(std::u16string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

[[noreturn]] void ThrowValidation(const std::string& original, const std::string& hex,
                                  const std::string& inner) {
  throw TextValidationException("Exception in Right-To-Left text validation.\nOriginal string:\n" + original +
                                "\nHex string dump:\n" + hex + "\nInner exception:\n" + inner);
}

// A length of 0 marks failure, as in Decoded, and error then holds the reason.
struct Utf16Decoded {
  char32_t cp = 0;
  std::size_t length = 0;
  std::string error;
};

// Needs i < s.size(). Scanning callers step over a pair by two units, so a low surrogate met at i
// has no partner before it; an arbitrary index may also land on the second half of a valid pair,
// which is reported the same way.
Utf16Decoded DecodeUtf16(std::u16string_view s, std::size_t i) {
  char32_t c = s[i];
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
      return {0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00), 2, {}};
    return {
        0, 0,
        "Found a high surrogate char without a following low surrogate at index: " + std::to_string(i) + "."};
  }
  if (c >= 0xDC00 && c <= 0xDFFF)
    return {
        0, 0,
        "Found a low surrogate char without a preceding high surrogate at index: " + std::to_string(i) + "."};
  return {c, 1, {}};
}

}  // namespace

CultureInfo CultureInfo::CurrentCulture() {
  std::lock_guard lock(gCultureMutex);
  return gCurrentCulture;
}

void CultureInfo::SetCurrentCulture(CultureInfo culture) {
  std::lock_guard lock(gCultureMutex);
  gCurrentCulture = std::move(culture);
}

// The byte length may change: Turkish "i" takes one byte, its capital two. Invalid bytes come back
// as U+FFFD.
std::string TextUtility::ToUpper(std::string_view item, const CultureInfo* culture) {
  bool turkic = IsTurkic(Resolve(culture));
  auto cps = CodePoints(item);
  for (auto& c : cps) c = Upper(c, turkic);
  return ToUtf8(cps);
}

std::string TextUtility::ToLower(std::string_view item, const CultureInfo* culture) {
  bool turkic = IsTurkic(Resolve(culture));
  auto cps = CodePoints(item);
  for (auto& c : cps) c = Lower(c, turkic);
  return ToUtf8(cps);
}

std::string TextUtility::ToCase(std::string_view item, TextCaseFormat format, const CultureInfo* culture) {
  switch (format) {
    case TextCaseFormat::Raw:
      // Raw skips decoding, so even invalid bytes are returned unchanged.
      return std::string(item);
    case TextCaseFormat::UpperCase:
      return ToUpper(item, culture);
    case TextCaseFormat::LowerCase:
      return ToLower(item, culture);
    case TextCaseFormat::SentenceCase:
      return ToSentenceCase(item, U'.', culture);
    case TextCaseFormat::TitleCase:
      return ToTitleCase(item, culture);
  }
  // Reached for a value outside the enum. If Raise returns, the caller gets the text as it was.
  Exceptions::Raise(ArgumentOutOfRangeException("format", "Unsupported TextCaseFormat"));
  return std::string(item);
}

// Trims the text, splits it at the delimiter and cases each piece by itself. " hello WORLD. how
// ARE you. " becomes "Hello world. How are you.": spaces after an inner delimiter stay, outer ones
// are dropped.
std::string TextUtility::ToSentenceCase(std::string_view item, char32_t delimiter,
                                        const CultureInfo* culture) {
  if (item.empty()) return std::string(item);
  const bool turkic = IsTurkic(Resolve(culture));
  auto cps = CodePoints(item);
  std::size_t begin = 0, end = cps.size();
  while (begin < end && IsSpace(cps[begin])) ++begin;
  while (end > begin && IsSpace(cps[end - 1])) --end;
  // White space alone is returned untrimmed. Leaving here also guarantees that cps[end - 1] exists
  // below.
  if (begin == end) return std::string(item);

  std::vector<std::vector<char32_t>> pieces(1);
  for (std::size_t i = begin; i < end; ++i) {
    if (cps[i] == delimiter)
      pieces.emplace_back();
    else
      pieces.back().push_back(cps[i]);
  }
  const bool endsWithDelimiter = cps[end - 1] == delimiter;
  // A closing delimiter leaves an empty last piece. It is removed, and the flag makes the output
  // loop write the delimiter after the piece before it.
  if (endsWithDelimiter) pieces.pop_back();

  std::string out;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const auto& piece = pieces[p];
    std::size_t k = 0;
    while (k < piece.size() && IsSpace(piece[k])) ++k;
    // A piece of nothing but spaces loses them and keeps its delimiter: "a. .b" becomes "A..B".
    if (k < piece.size()) {
      for (std::size_t w = 0; w < k; ++w) AppendUtf8(out, piece[w]);
      // The first non-space character takes the capital even when it has none, so "1ST" becomes
      // "1st" and a word after an opening quote stays lower-case.
      AppendUtf8(out, Upper(piece[k++], turkic));
      for (; k < piece.size(); ++k) AppendUtf8(out, Lower(piece[k], turkic));
    }
    if (p + 1 < pieces.size() || endsWithDelimiter) AppendUtf8(out, delimiter);
  }
  return out;
}

// Lower-cases everything with the given culture first, so words in capitals are cased too: "HELLO"
// becomes "Hello". The capitals then follow the current culture, which may differ from the
// argument.
std::string TextUtility::ToTitleCase(std::string_view item, const CultureInfo* culture) {
  const bool turkic = IsTurkic(Resolve(culture));
  auto cps = CodePoints(item);
  for (auto& c : cps) c = Lower(c, turkic);
  // Title casing of the current culture: the first letter of each word upper-case. An apostrophe inside
  // a word does not start a new one ("o'neil" -> "O'neil").
  const bool currentTurkic = IsTurkic(CultureInfo::CurrentCulture());
  bool inWord = false;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    if (IsLetter(c)) {
      if (!inWord) c = Upper(c, currentTurkic);
      inWord = true;
    } else if ((c == U'\'' || c == U'\u2019') && inWord) {
      // stays in the word
    } else {
      // A digit keeps the state it meets: "r2d2" becomes "R2d2", but "2nd" becomes "2Nd" because
      // no word has begun. Other non-letters end the word.
      inWord = iswdigit(static_cast<wint_t>(c)) ? inWord : false;
    }
    cps[i] = c;
  }
  return ToUtf8(cps);
}

std::string TextUtility::GetNonWrappedVisualStringFromBdiString(std::string_view text, bool /*rightToLeft*/,
                                                                TextCaseFormat caseFormat,
                                                                const CultureInfo* culture) {
  // Changes casing alone; the characters keep their input order.
  return ToCase(text, caseFormat, culture);
}

// Unlike casing, this rejects malformed text with an exception. The scan stops at the first
// right-to-left character, so invalid bytes after it go unnoticed. Empty text gives false.
bool TextUtility::IsAnyCharacterRightToLeft(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    Decoded d = DecodeUtf8(utf8, i);
    if (d.length == 0)
      ThrowValidation(std::string(utf8), HexDump(utf8),
                      "Invalid UTF-8 sequence at byte " + std::to_string(i) + ".");
    if (IsRightToLeftCodePoint(d.cp)) return true;
    i += d.length;
  }
  return false;
}

bool TextUtility::IsAnyCharacterRightToLeft(std::u16string_view utf16) {
  for (std::size_t i = 0; i < utf16.size();) {
    Utf16Decoded d = DecodeUtf16(utf16, i);
    if (d.length == 0) ThrowValidation(Utf16ToUtf8Lossy(utf16), HexDump(utf16), d.error);
    if (IsRightToLeftCodePoint(d.cp)) return true;
    i += d.length;
  }
  return false;
}

// The position is a byte offset and must be the start of a character: in the bytes 61 D7 90,
// offsets 0 and 1 work, while 2 raises an ArgumentException. If Raise returns, the result is
// false.
bool TextUtility::IsCharacterRAndAlCat(std::string_view utf8, std::size_t positionInText) {
  if (positionInText >= utf8.size()) {
    Exceptions::Raise(ArgumentOutOfRangeException("positionInText", "Index was outside the text."));
    return false;
  }
  Decoded d = DecodeUtf8(utf8, positionInText);
  if (d.length == 0) {
    Exceptions::Raise(ArgumentException("positionInText", "No valid UTF-8 character starts at this index."));
    return false;
  }
  return IsRightToLeftCodePoint(d.cp);
}

// Here the position counts 16-bit units, and the second half of a surrogate pair is refused as a
// start.
bool TextUtility::IsCharacterRAndAlCat(std::u16string_view utf16, std::size_t positionInText) {
  if (positionInText >= utf16.size()) {
    Exceptions::Raise(ArgumentOutOfRangeException("positionInText", "Index was outside the text."));
    return false;
  }
  Utf16Decoded d = DecodeUtf16(utf16, positionInText);
  if (d.length == 0) {
    Exceptions::Raise(ArgumentException("positionInText", d.error));
    return false;
  }
  return IsRightToLeftCodePoint(d.cp);
}

}  // namespace Norvel::Utility
