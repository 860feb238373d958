// Registers the desktop stand-ins of the privacy popup, the advertising-info class and the platform locale
// with the Java bridge. Idempotent; the application and tests call it before the framework starts.
#pragma once

namespace platform::standins {

void RegisterPrivacyStandIns();

}  // namespace platform::standins
