/*
 * Holds one process-wide set of component factories, which Install replaces whole and Clear
 * empties, and turns ad types into the texts that analytics uses.
 */
#include "sdk/facade/AdsInterfaces.h"

namespace Tarvik::HyperCasual {

namespace {
// Built at the first call, so Install works even during static initialization.
AdsComponentFactories& Slot() {
  static AdsComponentFactories factories;
  return factories;
}
}  // namespace

const char* AdTypeName(AdType type) {
  switch (type) {
    case AdType::interstitial:
      return "interstitial";
    case AdType::rewarded:
      return "rewarded";
    case AdType::banner:
      return "banner";
  }
  return "";
}

void AdsComponents::Install(AdsComponentFactories factories) { Slot() = std::move(factories); }
const AdsComponentFactories& AdsComponents::Current() { return Slot(); }
void AdsComponents::Clear() { Slot() = {}; }

}  // namespace Tarvik::HyperCasual
