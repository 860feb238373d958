/*
 * Packs three on/off flags into a severity bit mask and ties a filter rule's fields to their
 * configuration keys.
 */
#include "framework/core/CategoryConfig.h"

#include "framework/core/ConfigFields.h"

namespace Norvel::FilteredLogger::Config {

Severity CategoryConfig::EvaluateSeverityFilter(bool logInfo, bool logWarning, bool logError) {
  return (logInfo ? Severity::Info : Severity::None) | (logWarning ? Severity::Warning : Severity::None) |
         (logError ? Severity::Error : Severity::None);
}

Severity CategoryConfig::EvaluateSeverityFilter(std::span<const bool> s) {
  // The size tests guard the indexing, and missing elements count as off: {true} gives Info alone,
  // an empty span None.
  return EvaluateSeverityFilter(s.size() > 0 && s[0], s.size() > 1 && s[1], s.size() > 2 && s[2]);
}

void CategoryConfig::Describe(ConfigFields& f) {
  f.Field("category", category);
  f.Field("logTypeFilter", logTypeFilter);
  f.Field("minimumPriority", minimumPriority);
  f.Field("readOnlyCategory", readOnlyCategory);
}

}  // namespace Norvel::FilteredLogger::Config
