/*
 * Runs install attribution from a one-time start through to purchase reporting. Initialize starts
 * the SDK, arms a time-out, passes on the push token and subscribes to purchase updates. The SDK
 * answers through messages registered in the constructor; both conversion replies end in Announce,
 * even when the data could not be read. Purchase updates pass the filters of TrackPurchase before
 * TrackRegularPurchase sends the receipt and tells the conversion reporter. Flags record which
 * subscriptions were made, so that teardown removes just those.
 */
#include "sdk/facade/AppsFlyerProvider.h"

#include "engine/core/Console.h"
#include "engine/core/Json.h"
#include "engine/core/Settings.h"
#include "framework/core/Core.h"
#include "platform/standins/AttributionSdk.h"
#include "sdk/facade/AndroidUtils.h"
#include "sdk/facade/AsciiText.h"
#include "sdk/facade/ConversionReporter.h"
#include "sdk/facade/FirebaseAnalytics.h"
#include "sdk/facade/FirebaseCrashlyticsService.h"
#include "sdk/facade/FirebaseRemoteConfig.h"
#include "sdk/facade/InAppPurchasesService.h"
#include "sdk/facade/QXSDK.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace Tarvik::HyperCasual {

using Norvel::InAppPurchases::IInAppPurchasesService;
using Norvel::InAppPurchases::ProductType;
using Norvel::InAppPurchases::Purchase;
using Norvel::InAppPurchases::PurchaseState;

namespace {
constexpr const char* kStartLog = "START APPS FLYER INITIALIZE ";
constexpr const char* kEndLog = "END APPS FLYER INITIALIZE ";
constexpr const char* kConversionWarning = "AppsFlyerProvider :: onConversionDataSuccess :: ";
constexpr const char* kTimeoutError = "timeout";
constexpr const char* kNonOrganic = "Non-organic";
constexpr const char* kOrganic = "organic";
constexpr const char* kUnknown = "unknown";
constexpr const char* kAdNetworkProperty = "ad_network";
constexpr const char* kCampaignProperty = "campaign";
constexpr const char* kTestPurchaseParameter = "QXSDK_Test_Purchase";
constexpr const char* kSubTrackingParameter = "HC_SUB_TRACKING";
constexpr const char* kPublicKeyParameter = "Google_PublicKey";
constexpr const char* kDebugPurchaseProperty = "debug.purchase.qxsdk";
constexpr const char* kSubscribeEvent = "af_subscribe";

// The text form of a conversion-data value: texts as they are, anything else as JSON.
std::string TextOf(const nlohmann::json& value) {
  // A plain dump() would keep the JSON quotes: the text abc would come out as "abc" with its
  // quotes and fail the comparison with kNonOrganic. A number such as 12 becomes the text 12.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

IInAppPurchasesService* PurchaseService() { return Norvel::Core::GetService<IInAppPurchasesService>(); }
}  // namespace

AppsFlyerProvider::AppsFlyerProvider() {
  // The SDK calls by these texts, so they must stay as they are even if a method is renamed.
  // Registering in the constructor has them in place before Initialize starts the SDK.
  RegisterMessage("onConversionDataSuccess", &AppsFlyerProvider::onConversionDataSuccess);
  RegisterMessage("onConversionDataFail", &AppsFlyerProvider::onConversionDataFail);
  RegisterMessage("onAppOpenAttribution", &AppsFlyerProvider::onAppOpenAttribution);
  RegisterMessage("onAppOpenAttributionFailure", &AppsFlyerProvider::onAppOpenAttributionFailure);
  RegisterMessage("onInviteLinkGenerated", &AppsFlyerProvider::onInviteLinkGenerated);
  RegisterMessage("onInviteLinkGeneratedFailure", &AppsFlyerProvider::onInviteLinkGeneratedFailure);
  RegisterMessage("onOpenStoreLinkGenerated", &AppsFlyerProvider::onOpenStoreLinkGenerated);
  RegisterMessage("didFinishValidateReceipt", &AppsFlyerProvider::didFinishValidateReceipt);
  RegisterMessage("didFinishValidateReceiptWithError", &AppsFlyerProvider::didFinishValidateReceiptWithError);
}

void AppsFlyerProvider::Initialize(const std::string& appId, const std::string& devKey) {
  // A second call returns here, so the SDK start, the timer and the subscriptions below happen
  // once per component.
  if (initialized_) return;
  initialized_ = true;
  engine::Console::Info(kStartLog);
  auto& sdk = platform::AttributionSdk::Current();
  sdk.InitSDK(devKey, appId, kObjectName);
  // Set before StartSDK so that the id is in place when the SDK starts; an empty id is not passed
  // on.
  if (!FirebaseManager::AppInstanceId.empty()) sdk.SetCustomerUserId(FirebaseManager::AppInstanceId);
  sdk.StartSDK();
  // Waits in real time, so a paused or slowed game does not stretch the limit. If neither
  // conversion callback has set conversionArrived_ by then, listeners are released through the
  // failure path.
  StartRoutine(engine::LambdaTask([this]() -> engine::Task<void> {
    co_await engine::WaitForSecondsRealtime{static_cast<float>(kConversionDataTimeoutSeconds)};
    if (!conversionArrived_) onConversionDataFail(kTimeoutError);
  }));
  // The token may already be known or may come later. Only the second case subscribes, and
  // tokenSubscribed_ tells OnDestroy that there is a handler to remove.
  if (auto* messaging = QXSDK::FirebaseMessaging()) {
    const std::string token = messaging->PushToken();
    if (!token.empty()) {
      SetUninstallToken(token);
    } else {
      messaging->TokenReceived.Add(this, &AppsFlyerProvider::SetUninstallToken);
      tokenSubscribed_ = true;
    }
  }
  // Core may start after this component, or stop and start again: each successful start binds to
  // the purchase service and each shutdown unbinds. The direct call below covers a Core that is
  // already running.
  Norvel::Core::InitializationSucceeded.Add(this, &AppsFlyerProvider::BindCoreIapEvents);
  Norvel::Core::WillDeinitialize.Add(this, &AppsFlyerProvider::UnbindCoreIapEvents);
  BindCoreIapEvents();
  engine::Console::Info(kEndLog);
}

void AppsFlyerProvider::OnDestroy() {
  UnbindCoreIapEvents();
  Norvel::Core::InitializationSucceeded.Remove(this, &AppsFlyerProvider::BindCoreIapEvents);
  Norvel::Core::WillDeinitialize.Remove(this, &AppsFlyerProvider::UnbindCoreIapEvents);
  if (tokenSubscribed_)
    if (auto* messaging = QXSDK::FirebaseMessaging())
      messaging->TokenReceived.Remove(this, &AppsFlyerProvider::SetUninstallToken);
}

void AppsFlyerProvider::BindCoreIapEvents() {
  // Keeps one handler at most; a second one would report each purchase twice.
  if (coreIapEventsBound) return;
  auto* store = PurchaseService();
  // Without a service the flag stays false, so the next InitializationSucceeded tries again.
  if (!store) return;
  store->PurchaseUpdated.Add(this, &AppsFlyerProvider::TrackPurchase);
  coreIapEventsBound = true;
}

void AppsFlyerProvider::UnbindCoreIapEvents() {
  if (!coreIapEventsBound) return;
  if (auto* store = PurchaseService()) store->PurchaseUpdated.Remove(this, &AppsFlyerProvider::TrackPurchase);
  // Cleared even when the service is already gone, so that a later Core start can bind afresh.
  coreIapEventsBound = false;
}

void AppsFlyerProvider::AttributeAndOpenStore(const std::string& appId, const std::string& campaign,
                                              const std::map<std::string, std::string>& parameters) {
  platform::AttributionSdk::Current().AttributeAndOpenStore(appId, campaign, parameters);
}

void AppsFlyerProvider::SetUninstallToken(const std::string& token) {
  platform::AttributionSdk::Current().UpdateServerUninstallToken(token);
}

void AppsFlyerProvider::SetAdditionalData(const std::map<std::string, std::string>& data) {
  platform::AttributionSdk::Current().SetAdditionalData(data);
}

// ---------------------------------------------------------------- conversion data

void AppsFlyerProvider::Announce() {
  // Set before the event, so a handler that asks HasConversionData() already gets true. The flag
  // means that an outcome is known, not that the data were good.
  hasConversionData_ = true;
  ReceivedConversionData.Invoke();
}

void AppsFlyerProvider::onConversionDataSuccess(const std::string& conversionData) {
  // Set before parsing: unreadable data still count as an answer, and the time-out must not follow
  // with "unknown".
  conversionArrived_ = true;
  try {
    // Conversion data are a flat object of a few fields; anything far larger or deeper is refused whole.
    nlohmann::json data;
    std::string error;
    if (!engine::json::Parse(conversionData, data, error, "the conversion data", {1u << 20, 16}))
      throw std::runtime_error(error);
    if (!data.is_object()) throw std::runtime_error("the conversion data are not a JSON object");
    // Without a usable af_status, neither the user property nor the saved ad source changes.
    const auto status = data.find("af_status");
    if (status != data.end() && !status->is_null()) {
      const auto source = data.find("media_source");
      const bool hasSource = source != data.end() && !source->is_null();
      // Status "Non-organic" with media_source "net_a" gives "net_a". Any other status, or a
      // missing or null media_source, gives "organic".
      const std::string adSource = TextOf(*status) == kNonOrganic && hasSource ? TextOf(*source) : kOrganic;
      FirebaseAnalytics::SetUserProperty(kAdNetworkProperty, adSource);
      engine::Settings::SetString(kAdSourceKey, adSource);
      engine::Settings::Save();
    }
    const auto campaign = data.find("campaign");
    if (campaign != data.end() && !campaign->is_null())
      FirebaseAnalytics::SetUserProperty(kCampaignProperty, TextOf(*campaign));
  } catch (const std::exception& e) {
    engine::Console::Warning(std::string(kConversionWarning) + e.what());
  }
  // Outside the try block, so listeners waiting for an outcome are also released after a parse
  // error.
  Announce();
}

void AppsFlyerProvider::onConversionDataFail(const std::string& error) {
  // The time-out is raised by this component and is no answer from the SDK. Data arriving
  // afterwards are still processed, replace "unknown" when they carry a status, and announce a
  // second time, so handlers of ReceivedConversionData must cope with repeats.
  if (error != kTimeoutError) conversionArrived_ = true;
  engine::Console::Info("AppsFlyerProvider: no conversion data: " + error);
  // Only the analytics property changes; an ad source saved under kAdSourceKey by an earlier
  // success stays.
  FirebaseAnalytics::SetUserProperty(kAdNetworkProperty, kUnknown);
  Announce();
}

void AppsFlyerProvider::onAppOpenAttribution(const std::string& attributionData) {
  engine::Console::Info("onAppOpenAttribution: " + attributionData);
}
void AppsFlyerProvider::onAppOpenAttributionFailure(const std::string& error) {
  engine::Console::Info("onAppOpenAttributionFailure: " + error);
}
void AppsFlyerProvider::onInviteLinkGenerated(const std::string& link) {
  engine::Console::Info("onInviteLinkGenerated: " + link);
}
void AppsFlyerProvider::onInviteLinkGeneratedFailure(const std::string& error) {
  engine::Console::Info("onInviteLinkGeneratedFailure: " + error);
}
void AppsFlyerProvider::onOpenStoreLinkGenerated(const std::string& link) {
  engine::Console::Info("onOpenStoreLinkGenerated: " + link);
}
void AppsFlyerProvider::didFinishValidateReceipt(const std::string& result) {
  engine::Console::Info("didFinishValidateReceipt: " + result);
  // The event carries no data, so handlers learn that a validation succeeded but not for which
  // purchase.
  PurchaseValidateSuccess.Invoke();
}
void AppsFlyerProvider::didFinishValidateReceiptWithError(const std::string& error) {
  engine::Console::Info("didFinishValidateReceiptWithError: " + error);
  PurchaseValidateFail.Invoke();
}

// ---------------------------------------------------------------- purchases

void AppsFlyerProvider::TrackPurchase(const Purchase& purchase) {
  // Sandbox purchases count only when the parameter reads "true" in any letter case.
  if (purchase.sandboxed && AsciiUpper(QXSDK::GetParameter(kTestPurchaseParameter)) != "TRUE") {
    engine::Console::Info("AppsFlyerProvider :: TrackPurchase :: purchase " + purchase.product.id +
                          " not tracked because of sandbox");
    return;
  }
  if (purchase.state != PurchaseState::Succeeded) return;
  if (purchase.product.type == ProductType::Subscription) return;
  // A restored non-consumable was bought earlier and would count as revenue again; a restored
  // consumable passes.
  if (purchase.restored && purchase.product.type != ProductType::Consumable) return;
  engine::Console::Info("TRACKING CORE PURCHASE: " + purchase.product.id);
  // Checked after the log line, so a test device shows the purchase in the log but reports
  // nothing.
  if (AndroidUtils::GetProp(kDebugPurchaseProperty) == "enabled") return;
  TrackRegularPurchase(purchase);
}

void AppsFlyerProvider::TrackRegularPurchase(const Purchase& purchase) {
  // Validation needs the signature and the original JSON, which only the Android details hold. The
  // reporter below is told even without them.
  if (purchase.android) {
    platform::AttributionPurchase report;
    report.publicKey = QXSDK::GetLocalParameter(kPublicKeyParameter);
    report.signature = purchase.android->signature;
    report.purchaseData = purchase.android->originalJson;
    report.price = purchase.product.priceTrimmed;
    report.currency = purchase.product.currencyCode;
    report.additionalParameters = {{"token", purchase.token}, {"order_id", purchase.android->orderId}};
    // The object name tells the SDK where to deliver didFinishValidateReceipt or its error
    // counterpart.
    platform::AttributionSdk::Current().ValidateAndSendInAppPurchase(report, kObjectName);
  }
  if (auto* reporter = ConversionReporter::instance) reporter->IapPurchased(purchase.product.storeId);
}

// TrackPurchase drops subscriptions and does not forward them here. None of its sandbox, state or
// restore checks apply, so the caller chooses what to pass.
void AppsFlyerProvider::TrackSubscription(const Purchase& purchase) {
  if (QXSDK::GetParameter(kSubTrackingParameter) == "FALSE") return;
  const std::string& storeId = purchase.product.storeId;
  const std::string flagKey = kSubscriptionFlagPrefix + storeId;
  // For the store id "vip" the key is "SUB_vip". The first report finds no key, stores it and
  // sends renewal "false"; later ones send "true", also in later runs, because the setting is
  // saved.
  const bool renewal = engine::Settings::HasKey(flagKey);
  if (!renewal) {
    engine::Settings::SetInt(flagKey, 1);
    engine::Settings::Save();
  }
  platform::AttributionSdk::Current().SendEvent(kSubscribeEvent, {{"af_revenue", purchase.product.priceTrimmed},
                                                                  {"af_currency", purchase.product.currencyCode},
                                                                  {"af_content_id", storeId},
                                                                  {"renewal", renewal ? "true" : "false"}});
  if (auto* reporter = ConversionReporter::instance) reporter->SubscriptionPurchased(storeId);
}

void AppsFlyerProvider::ResetForTests() {
  // These two events are static and outlive any component, so handlers of one test would otherwise
  // still be called in the next.
  PurchaseValidateSuccess.Clear();
  PurchaseValidateFail.Clear();
}

}  // namespace Tarvik::HyperCasual
