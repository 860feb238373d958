// The framework's in-app-purchase service as the SDK's reporters see it: purchase records and the
// announcement of each purchase update. The store layer itself lives outside the program; on the desktop
// DesktopStoreService stands in for it and announces the purchases it is handed (a test, a tool).
#pragma once

#include "engine/core/Event.h"
#include "framework/core/CoreService.h"

#include <optional>
#include <string>
#include <string_view>

namespace Norvel::InAppPurchases {

enum class PurchaseState { Unspecified = 0, Succeeded = 1, Failed = 2, Pending = 3 };
enum class ProductType { None = 0, Consumable = 1, NonConsumable = 2, Subscription = 3 };

struct Product {
  std::string id;            // the game's product id
  std::string storeId;       // the id in the store
  std::string priceTrimmed;  // the price as text, without the currency ("4.99")
  std::string currencyCode;  // ISO 4217 ("EUR")
  ProductType type = ProductType::None;
};

// What only a Google Play purchase carries.
struct AndroidPurchaseData {
  std::string orderId;
  std::string signature;
  std::string originalJson;
};

struct Purchase {
  PurchaseState state = PurchaseState::Unspecified;
  Product product;
  std::string token;
  bool restored = false;   // given back by the store (a reinstall), not bought now
  bool sandboxed = false;  // a test purchase
  std::optional<AndroidPurchaseData> android;
};

class IInAppPurchasesService {
 public:
  static constexpr std::string_view kFullName = "Norvel.InAppPurchases.IInAppPurchasesService";
  virtual ~IInAppPurchasesService() = default;
  // Every change of a purchase, on the main thread.
  engine::Event<const Purchase&> PurchaseUpdated;
};

class DesktopStoreService final : public CoreService, public IInAppPurchasesService {
 public:
  static constexpr std::string_view kFullName = "Norvel.InAppPurchases.DesktopStoreService";
  // Announces `purchase` as the store would (main thread).
  void AnnouncePurchase(const Purchase& purchase);
};

}  // namespace Norvel::InAppPurchases
