/*
 * Folds each outcome of the identifier lookup into one of three answers: the device's identifier,
 * kDefaultIdfa, or null. Null is kept for exceptions, so a caller can tell "no identifier to be
 * had" from "the lookup broke" and keep the value it already holds.
 */
#include "framework/crosspromo/vopa/VopaIdentifier.h"

#include "framework/core/Core.h"
#include "framework/core/Log.h"
#include "framework/crosspromo/vopa/VopaRecords.h"
#include "framework/privacy/IAdvertisementsService.h"

namespace Norvel::CrossPromo::Vopa {

engine::Task<std::optional<std::string>> FetchAdvertisingIdentifier(bool warnWithoutService) {
  try {
    auto* ads = Core::GetService<Advertisements::IAdvertisementsService>();
    if (!ads) {
      if (warnWithoutService)
        Log::Warning(
            "[vopa] Advertisements service is not available in the project, and the advertising identifier can't "
            "be fetched");
      co_return std::string(kDefaultIdfa);
    }
    const auto status = co_await ads->GetAdvertisingIdentifierStatusAsync();
    if (status && status->IsSupported() && status->ErrorMessage().empty()) co_return status->AdvertisingIdentifier();
    // Both branches go on to the default below. A null status lands in the second one, logged like
    // an unsupported platform.
    if (status && status->IsSupported())
      Log::Error("[vopa] There was an error fetching advertising identifier " + status->ErrorMessage());
    else
      Log::Info("[vopa] This platform does not support advertising identifier.");
    co_return std::string(kDefaultIdfa);
  } catch (const std::exception& e) {
    Log::Error(std::string("[vopa] Error fetching Advertising Identifier. ") + e.what());
  }
  // Reached only after the catch block.
  co_return std::nullopt;
}

}  // namespace Norvel::CrossPromo::Vopa
