// A culture (language, optionally with a region: "de-AT", "de") and a region ("AT"), as far as the
// framework needs them: their names and two-letter ISO codes. Names are checked against the ISO 639-1
// language and ISO 3166-1 region code lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Norvel::Metadata {

class CultureInfo {
 public:
  // The culture of no language and no region (name ""; ISO language "iv").
  static CultureInfo InvariantCulture() { return CultureInfo(); }
  // "ll" or "ll-RR" (a known ISO 639-1 language, a known ISO 3166-1 region; any letter case, '_' allowed
  // for '-'), or "" for the invariant culture. None for anything else. Legacy language codes ("iw", "in",
  // "ji") name their current ones.
  static std::optional<CultureInfo> TryCreate(std::string_view name);
  // The process's culture: the user's language and region from the environment, the invariant culture
  // when it names no known language.
  static CultureInfo CurrentCulture();

  const std::string& Name() const { return name_; }  // "de-AT", "de" or ""
  std::string TwoLetterISOLanguageName() const;      // "de"; "iv" for the invariant culture
  bool IsInvariant() const { return name_.empty(); }

  friend bool operator==(const CultureInfo&, const CultureInfo&) = default;

 private:
  CultureInfo() = default;
  std::string name_;
};

class RegionInfo {
 public:
  // A known ISO 3166-1 two-letter code in any letter case ("at", "AT"), or the region of a culture name
  // holding one ("de-AT"). None for anything else, the empty text included.
  static std::optional<RegionInfo> TryCreate(std::string_view name);
  // The process's region: the user's region from the environment; a region without a name when the
  // environment names none.
  static RegionInfo CurrentRegion();

  const std::string& Name() const { return code_; }                    // "AT"
  const std::string& TwoLetterISORegionName() const { return code_; }  // "AT"

  friend bool operator==(const RegionInfo&, const RegionInfo&) = default;

 private:
  RegionInfo() = default;
  std::string code_;
};

bool IsIsoLanguageCode(std::string_view twoLetterLowerCase);
bool IsIsoRegionCode(std::string_view twoLetterUpperCase);

}  // namespace Norvel::Metadata
