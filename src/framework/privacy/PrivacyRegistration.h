// Registration of the privacy and consent types: the consent, advertisements and application metadata
// services, the consent views, the status stores, the Android sources and the popup's receiver component.
// Idempotent; the application and tests call it before the framework starts.
#pragma once

namespace Norvel::Privacy {

void RegisterPrivacyTypes();

}  // namespace Norvel::Privacy
