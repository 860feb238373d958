// The part of the framework's localization module the privacy popup uses: a localized text by key.
// The module itself is not part of this program; a build that has it registers its service under this
// interface.
#pragma once

#include <string>
#include <string_view>

namespace Norvel::Localization {

class ILocalizationService {
 public:
  static constexpr std::string_view kFullName = "Norvel.Localization.ILocalizationService";

  virtual ~ILocalizationService() = default;
  virtual std::string GetString(std::string_view key) = 0;
};

}  // namespace Norvel::Localization
