// Culture and region names checked against the ISO code lists (taken from Debian's iso-codes data).
#include "framework/privacy/CultureInfo.h"

#include "engine/core/Application.h"

#include <cctype>

namespace Norvel::Metadata {

namespace {

// ISO 639-1 two-letter language codes, concatenated in ascending order.
constexpr std::string_view kLanguages =
    "aaabaeafakamanarasavayazbabebgbhbibmbnbobrbscacechcocrcscucvcydadedvdzeeeleneoeseteufafffifjfofrfygagdgl"
    "gngugvhahehihohrhthuhyhziaidieigiiikioisitiujajvkakgkikjkkklkmknkokrkskukvkwkylalblglilnloltlulvmgmhmimk"
    "mlmnmrmsmtmynanbndnengnlnnnonrnvnyocojomorospapiplpsptqurmrnrorurwsascsdsesgsiskslsmsnsosqsrssstsusvswta"
    "tetgthtitktltntotrtstttwtyugukuruzvevivowawoxhyiyozazhzu";
// ISO 3166-1 alpha-2 region codes, concatenated in ascending order.
constexpr std::string_view kRegions =
    "ADAEAFAGAIALAMAOAQARASATAUAWAXAZBABBBDBEBFBGBHBIBJBLBMBNBOBQBRBSBTBVBWBYBZCACCCDCFCGCHCICKCLCMCNCOCRCUCV"
    "CWCXCYCZDEDJDKDMDODZECEEEGEHERESETFIFJFKFMFOFRGAGBGDGEGFGGGHGIGLGMGNGPGQGRGSGTGUGWGYHKHMHNHRHTHUIDIEILIM"
    "INIOIQIRISITJEJMJOJPKEKGKHKIKMKNKPKRKWKYKZLALBLCLILKLRLSLTLULVLYMAMCMDMEMFMGMHMKMLMMMNMOMPMQMRMSMTMUMVMW"
    "MXMYMZNANCNENFNGNINLNONPNRNUNZOMPAPEPFPGPHPKPLPMPNPRPSPTPWPYQARERORSRURWSASBSCSDSESGSHSISJSKSLSMSNSOSRSS"
    "STSVSXSYSZTCTDTFTGTHTJTKTLTMTNTOTRTTTVTWTZUAUGUMUSUYUZVAVCVEVGVIVNVUWFWSYEYTZAZMZW";

// Stepping by two keeps the comparison on whole codes: "DA" is not found in "ADAE", where a plain
// text search would match across two neighbours. The comparison is case-sensitive, so callers
// bring the code into the table's case first.
bool InPairTable(std::string_view table, std::string_view code) {
  if (code.size() != 2) return false;
  for (std::size_t i = 0; i + 1 < table.size(); i += 2)
    if (table[i] == code[0] && table[i + 1] == code[1]) return true;
  return false;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char above 127 can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Platforms that follow older ISO editions still hand out these language codes.
std::string CurrentLanguageCode(std::string code) {
  if (code == "iw") return "he";
  if (code == "in") return "id";
  if (code == "ji") return "yi";
  return code;
}

}  // namespace

bool IsIsoLanguageCode(std::string_view code) { return InPairTable(kLanguages, code); }
bool IsIsoRegionCode(std::string_view code) { return InPairTable(kRegions, code); }

std::optional<CultureInfo> CultureInfo::TryCreate(std::string_view name) {
  if (name.empty()) return InvariantCulture();
  // Only the first separator splits the name, so whatever follows it must be a region as a whole:
  // "de-" and "de-AT-x" are both refused.
  const auto separator = name.find_first_of("-_");
  // Lower-casing comes before the legacy mapping, which compares exactly, and the mapping before
  // the table check, because the table lacks the old codes. "IW_il" becomes "iw", then "he", and
  // ends as "he-IL".
  const std::string language = CurrentLanguageCode(Lower(name.substr(0, separator)));
  if (!IsIsoLanguageCode(language)) return std::nullopt;
  CultureInfo culture;
  culture.name_ = language;
  if (separator != std::string_view::npos) {
    const std::string region = Upper(name.substr(separator + 1));
    if (!IsIsoRegionCode(region)) return std::nullopt;
    culture.name_ += '-';
    culture.name_ += region;
  }
  return culture;
}

CultureInfo CultureInfo::CurrentCulture() {
  const std::string language = engine::Application::systemLanguage();
  const std::string region = engine::Application::systemRegion();
  // An unknown region costs only the region: the language is tried again alone. With an empty
  // language, "-AT" is refused and the second attempt, on empty text, gives the invariant culture.
  if (!region.empty())
    if (auto c = TryCreate(language + "-" + region)) return *c;
  if (auto c = TryCreate(language)) return *c;
  return InvariantCulture();
}

std::string CultureInfo::TwoLetterISOLanguageName() const {
  if (name_.empty()) return "iv";
  // For a name without a region, find gives npos and substr returns all of it.
  return name_.substr(0, name_.find('-'));
}

std::optional<RegionInfo> RegionInfo::TryCreate(std::string_view name) {
  if (const auto separator = name.find_first_of("-_"); separator != std::string_view::npos) {
    // The language part has to be valid too, so "xx-AT" gives nothing although AT is a known
    // region.
    if (!CultureInfo::TryCreate(name)) return std::nullopt;
    name = name.substr(separator + 1);
  }
  // Text without a separator is read as a region, never as a language: "de" gives the region DE.
  const std::string code = Upper(name);
  if (!IsIsoRegionCode(code)) return std::nullopt;
  RegionInfo region;
  region.code_ = code;
  return region;
}

RegionInfo RegionInfo::CurrentRegion() {
  // A region that is not in the table ends like an empty one, as a RegionInfo with an empty code.
  if (auto r = TryCreate(engine::Application::systemRegion())) return *r;
  return RegionInfo();
}

}  // namespace Norvel::Metadata
