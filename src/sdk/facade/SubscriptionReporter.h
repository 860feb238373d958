// Reports subscription purchases to the publisher's subscription-tracking endpoint: the purchase, the
// advertising and attribution identifiers as a JSON record, encrypted with AES-128-CBC (PKCS#7) under a
// key shared with the endpoint and a fresh random salt as initialisation vector, POSTed once (no retry).
//
// The endpoint's address and the 16-byte key are local parameters of the build's configuration
// ("HC_SUB_TRACKING_HOST", "HC_SUB_TRACKING_KEY"); the key is never written to the console.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Task.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Norvel::InAppPurchases {
struct Purchase;
}
namespace Norvel::Web {
class CoreWebClient;
}

namespace Tarvik::HyperCasual {

class SubscriptionReporter final : public engine::Component {
 public:
  static constexpr const char* kObjectName = "SubscriptionReporter";
  static constexpr const char* kEndpointPath = "/subscription_tracking/android/initialize_event";
  static constexpr const char* kHostParameter = "HC_SUB_TRACKING_HOST";
  static constexpr const char* kKeyParameter = "HC_SUB_TRACKING_KEY";
  static constexpr const char* kLastReportKey = "jsonData";
  static constexpr std::size_t kKeyLength = 16;
  static constexpr std::size_t kSaltLength = 16;

  void Awake() override;
  void OnDestroy() override;

  void TrackSubscription(const Norvel::InAppPurchases::Purchase& purchase);

  // 16 lower-case letters a..z from the system's cryptographically secure generator.
  static std::string MakeSalt();
  // AES-128-CBC with PKCS#7 padding of `plaintext`, Base64-encoded; none with `error` set when the key or
  // the initialisation vector is not 16 bytes or the cipher fails.
  static std::optional<std::string> Encrypt(std::string_view plaintext, std::string_view key,
                                            std::string_view iv, std::string& error);

  bool bound() const { return bound_; }
  int reportsStarted() const { return reportsStarted_; }
  int reportsFinished() const { return reportsFinished_; }  // answered or failed, after the send began

 private:
  void Bind();
  void Unbind();
  engine::Task<void> Report(std::string transactionId, std::string value, std::string name,
                            std::string currency);
  bool bound_ = false;
  int reportsStarted_ = 0;
  int reportsFinished_ = 0;
  std::set<std::shared_ptr<Norvel::Web::CoreWebClient>> clients_;  // one per report in flight
};

}  // namespace Tarvik::HyperCasual
