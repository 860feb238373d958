// The modules of the publisher's framework and SDK in this build, with their versions, then the build's
// identity; and the SDK's version text.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Tarvik::HyperCasual {

class HCCoreModules {
 public:
  // 27 module rows (name in lower case with underscores, "major.minor.patch.build/beta"), then
  // "Bundle Version", "Product Name" and "Application Identifier".
  static const std::vector<std::pair<std::string, std::string>>& Modules();
  static std::string Get(const std::string& key);  // empty when absent
};

struct QXSDKVersion {
  static constexpr const char* Version = "1.33.1 - ZAREV";
};

}  // namespace Tarvik::HyperCasual
