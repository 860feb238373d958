// Text casing and right-to-left detection. Texts are UTF-8; casing works on Unicode code points.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace Norvel::Utility {

enum class TextCaseFormat { Raw = 0, UpperCase = 1, LowerCase = 2, SentenceCase = 3, TitleCase = 4 };

// The language whose casing rules apply: "tr" and "az" map i/I to the dotted and dotless forms; every
// other language uses the common Unicode mapping. An empty name means the current culture.
struct CultureInfo {
  std::string name;

  static CultureInfo CurrentCulture();
  static void SetCurrentCulture(CultureInfo culture);  // default: the invariant culture
  static CultureInfo InvariantCulture() { return {}; }
};

// Raised for a text that cannot be decoded while looking for right-to-left characters.
class TextValidationException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TextUtility {
 public:
  // Raw returns the text; an unsupported format goes through the exception policy and returns the text.
  static std::string ToCase(std::string_view item, TextCaseFormat format,
                            const CultureInfo* culture = nullptr);
  static std::string ToUpper(std::string_view item, const CultureInfo* culture = nullptr);
  static std::string ToLower(std::string_view item, const CultureInfo* culture = nullptr);
  // "hello WORLD. again" -> "Hello world. Again"
  static std::string ToSentenceCase(std::string_view item, char32_t delimiter = U'.',
                                    const CultureInfo* culture = nullptr);
  static std::string ToTitleCase(std::string_view item, const CultureInfo* culture = nullptr);
  // ToCase(text, caseFormat, culture); `rightToLeft` is not used.
  static std::string GetNonWrappedVisualStringFromBdiString(std::string_view text, bool rightToLeft,
                                                            TextCaseFormat caseFormat,
                                                            const CultureInfo* culture = nullptr);

  // True when any code point has the bidirectional class R or AL. Broken UTF-8 (or a broken surrogate in
  // UTF-16) raises TextValidationException with the text and a hex dump.
  static bool IsAnyCharacterRightToLeft(std::string_view utf8);
  static bool IsAnyCharacterRightToLeft(std::u16string_view utf16);
  // The code point starting at byte (or code unit) `positionInText`.
  static bool IsCharacterRAndAlCat(std::string_view utf8, std::size_t positionInText);
  static bool IsCharacterRAndAlCat(std::u16string_view utf16, std::size_t positionInText);
  static bool IsRightToLeftCodePoint(char32_t codePoint);
};

}  // namespace Norvel::Utility
