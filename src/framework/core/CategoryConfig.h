// A filter rule for one part of the code: which severities and which minimum priority pass there.
#pragma once

#include "framework/core/Severity.h"

#include <cstdint>
#include <span>
#include <string>

namespace Norvel {
class ConfigFields;
}

namespace Norvel::FilteredLogger::Config {

struct CategoryConfig {
  std::string category;  // dotted code path: "Norvel", "Norvel.Assets.AssetsService", "...Service.Load"
  Severity logTypeFilter = kEverySeverity;
  std::uint32_t minimumPriority = 0;
  bool readOnlyCategory = false;  // not editable in the configuration editor

  // 1 for info, 2 for warning, 4 for error; array elements 0, 1, 2.
  static Severity EvaluateSeverityFilter(bool logInfo, bool logWarning, bool logError);
  static Severity EvaluateSeverityFilter(std::span<const bool> severityStates);

  void Describe(ConfigFields& f);
};

}  // namespace Norvel::FilteredLogger::Config
