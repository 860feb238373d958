/*
 * Passes through the three Register calls in a fixed order and keeps no state or condition of its
 * own between them.
 */
#include "platform/standins/privacy/PrivacyStandIns.h"

#include "platform/standins/privacy/LocaleStandIn.h"
#include "platform/standins/privacy/NativeAdvertisementsStandIn.h"
#include "platform/standins/privacy/PrivacyPopupStandIn.h"

namespace platform::standins {

void RegisterPrivacyStandIns() {
  PrivacyPopupStandIn::Register();
  NativeAdvertisementsStandIn::Register();
  LocaleStandIn::Register();
}

}  // namespace platform::standins
