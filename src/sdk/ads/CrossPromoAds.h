// Where the ad mechanisms take their cross-promotion ads from: the framework's cross-promotion service
// (nothing when the service is not running). Tests put a source of their own in its place.
#pragma once

#include "framework/crosspromo/CrossPromoTypes.h"
#include "framework/crosspromo/IAd.h"

#include <functional>
#include <memory>

namespace Tarvik::HyperCasual {

class CrossPromoAds {
 public:
  using Source = std::function<std::shared_ptr<Norvel::CrossPromo::IAd>(Norvel::CrossPromo::AdUnit)>;
  // A ready ad of the unit, or null.
  static std::shared_ptr<Norvel::CrossPromo::IAd> GetAd(Norvel::CrossPromo::AdUnit adUnit);
  static void Replace(Source source);  // empty: the cross-promotion service again
};

// Runs `work` on the main thread: at once when called there, else at the next frame's queue drain.
// Ad objects may report from the thread native code uses.
void OnMainThread(std::function<void()> work);

}  // namespace Tarvik::HyperCasual
