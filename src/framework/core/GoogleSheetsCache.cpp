/*
 * Finds the preferred sheet's GUID by name and lists the fields for configuration.
 */
#include "framework/core/GoogleSheetsCache.h"

#include "framework/core/ConfigFields.h"

namespace Norvel::Google::Sheets {

std::string GoogleSheetsCache::PreferredSheetGuid() const {
  for (std::size_t i = 0; i < sheetsNames.size(); ++i) {
    // The GUID list may be shorter than the names; a match beyond its end gives an empty string.
    if (sheetsNames[i] == preferredSheet) return i < sheetsGuids.size() ? sheetsGuids[i] : std::string();
  }
  return {};
}

void GoogleSheetsCache::Describe(ConfigFields& f) {
  f.Field("url", url);
  f.Field("sheetsNames", sheetsNames);
  f.Field("sheetsGuids", sheetsGuids);
  f.Field("preferredSheet", preferredSheet);
}

}  // namespace Norvel::Google::Sheets
