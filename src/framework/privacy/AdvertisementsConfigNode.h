// Configuration of the advertisements service ("ads"). Its one field stands in for a device's answer in
// the authoring tools; it is not read at run time.
#pragma once

#include "framework/core/ConfigNode.h"
#include "framework/privacy/AdvertisingIdentifierStatus.h"

#include <string_view>

namespace Norvel::Advertisements {

class AdvertisementsConfigNode final : public ConfigNode {
 public:
  static constexpr std::string_view ConfigKey = "ads";
  static constexpr std::string_view DefaultNodeFileName = "Advertisements Config Node";

  AdvertisementsConfigNode();

  // Default: a freshly generated random identifier, no error, supported.
  AdvertisingIdentifierStatus editorAdvertisementIdentifierStatus;

  void Describe(ConfigFields& f) override;
};

}  // namespace Norvel::Advertisements
