/*
 * Renders an identifier status as one readable line and lists its fields for the config system.
 */
#include "framework/privacy/AdvertisingIdentifierStatus.h"

#include "framework/core/ConfigFields.h"
#include "platform/standins/privacy/RandomUuid.h"

namespace Norvel::Advertisements {

// A supported status with no identifier and the error "x" reads "supported, no identifier, error
// 'x'". An identifier goes through MaskIdentifier instead of being appended raw.
std::string AdvertisingIdentifierStatus::ToString() const {
  std::string text = isSupported ? "supported" : "not supported";
  text += advertisingIdentifier.empty()
              ? ", no identifier"
              : ", identifier " + platform::standins::MaskIdentifier(advertisingIdentifier);
  text += errorMessage.empty() ? ", no error" : ", error '" + errorMessage + "'";
  return text;
}

void AdvertisingIdentifierStatus::Describe(ConfigFields& f) {
  f.Field("advertisingIdentifier", advertisingIdentifier);
  f.Field("errorMessage", errorMessage);
  f.Field("isSupported", isSupported);
}

}  // namespace Norvel::Advertisements
