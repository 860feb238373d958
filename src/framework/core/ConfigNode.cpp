/*
 * Lists the configuration fields that nodes share and finishes each read: a versioned node first
 * upgrades an old layout, then the base repairs the values and logs a warning if they are still
 * invalid.
 */
#include "framework/core/ConfigNode.h"

#include "framework/core/Log.h"

namespace Norvel {

void ConfigNode::DescribeCommon(ConfigFields& f) {
  f.Field("useThisConfig", useThisConfig);
  f.Field("isUpToDateWithConfig", isUpToDateWithConfig);
  f.Field("googleSheetsCache", googleSheetsCache);
}

void ConfigNode::AfterRead(bool /*keyPresent*/) {
  Validate();
  if (!IsValid())
    Log::WarningFormat(
        "Config node '{0}' is not valid after reading; check its values in the framework configuration.",
        Key());
}

void VersionedConfigNode::DescribeCommon(ConfigFields& f) {
  ConfigNode::DescribeCommon(f);
  f.Field("version", version);
}

void VersionedConfigNode::AfterRead(bool keyPresent) {
  const std::int32_t current = CurrentVersion();
  // With a stored version of 1 and a current one of 3, UpgradeVersion(1) runs once; an absent key
  // has nothing to upgrade.
  if (keyPresent && version < current) UpgradeVersion(version);
  version = current;
  ConfigNode::AfterRead(keyPresent);
}

}  // namespace Norvel
