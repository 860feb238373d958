// Reference to the spreadsheet a configuration node can be filled from: its address, its sheets and the
// preferred one.
#pragma once

#include <string>
#include <vector>

namespace Norvel {
class ConfigFields;
}

namespace Norvel::Google::Sheets {

struct GoogleSheetsCache {
  std::string url;
  std::vector<std::string> sheetsNames;
  std::vector<std::string> sheetsGuids;  // parallel to sheetsNames
  std::string preferredSheet;

  // The GUID at the index of the first name equal to `preferredSheet`; empty when there is none.
  std::string PreferredSheetGuid() const;

  void Describe(ConfigFields& f);
};

}  // namespace Norvel::Google::Sheets
