/*
 * Announces a purchase in two steps: a log line with the product id and numeric state, then the
 * event, so the line precedes the listeners' work.
 */
#include "sdk/facade/InAppPurchasesService.h"

#include "engine/core/Console.h"

namespace Norvel::InAppPurchases {

void DesktopStoreService::AnnouncePurchase(const Purchase& purchase) {
  engine::Console::Info("Store: purchase update " + purchase.product.id + " state " +
                        std::to_string(static_cast<int>(purchase.state)));
  PurchaseUpdated.Invoke(purchase);
}

}  // namespace Norvel::InAppPurchases
