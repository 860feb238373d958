/*
 * Keeps one process-wide ad source that can be swapped, and asks the cross-promotion service only
 * while that source is empty.
 */
#include "sdk/ads/CrossPromoAds.h"

#include "engine/core/Task.h"
#include "framework/core/Core.h"
#include "framework/crosspromo/CrossPromoService.h"

namespace Tarvik::HyperCasual {

namespace {
// The function-local static is built on first use, so it is ready even for a call made during
// static initialization.
CrossPromoAds::Source& Slot() {
  static CrossPromoAds::Source source;
  return source;
}
}  // namespace

std::shared_ptr<Norvel::CrossPromo::IAd> CrossPromoAds::GetAd(Norvel::CrossPromo::AdUnit adUnit) {
  if (Slot()) return Slot()(adUnit);
  auto* service = Norvel::Core::GetService<Norvel::CrossPromo::CrossPromoService>();
  return service ? service->GetAd(adUnit) : nullptr;
}

void CrossPromoAds::Replace(Source source) { Slot() = std::move(source); }

void OnMainThread(std::function<void()> work) {
  if (engine::MainThreadQueue::IsMainThread())
    work();
  else
    engine::MainThreadQueue::Post(std::move(work));
}

}  // namespace Tarvik::HyperCasual
