// Attribution and purchase reporting: conversion data in every shape and timing, store purchases handed to
// the attribution SDK, subscription events, the push-token hand-over, and the encrypted subscription
// report checked by a real endpoint on 127.0.0.1 that decrypts what it receives.
#include "SdkTestFixture.h"

#include "framework/privacy/AdvertisingIdentifierStatus.h"
#include "framework/privacy/IAdvertisementsService.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform_http/LocalHttpServer.h"
#include "sdk/facade/ConversionReporter.h"
#include "sdk/facade/InAppPurchasesService.h"
#include "sdk/facade/SubscriptionReporter.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <chrono>
#include <mutex>
#include <set>

namespace sdk_test {
namespace {

using Norvel::InAppPurchases::DesktopStoreService;
using Norvel::InAppPurchases::ProductType;
using Norvel::InAppPurchases::Purchase;
using Norvel::InAppPurchases::PurchaseState;
using Tarvik::HyperCasual::AppsFlyerProvider;
using Tarvik::HyperCasual::ConversionReporter;
using Tarvik::HyperCasual::SubscriptionReporter;

// Sixteen bytes, the length the report cipher asks of its key; the bad-key test expects a
// nine-byte key to be refused. The configuration and the Endpoint use this same constant, so the
// endpoint can undo what the reporter encrypts, and tests search the console for it to prove that
// the key is not logged.
constexpr const char* kKey = "0123456789abcdef";

// A messaging service whose push token the test hands out.
class TestMessagingService final : public Norvel::CoreService, public Norvel::Native::IFirebaseMessagingService {
 public:
  // Static because the framework creates the service from its registered type, with no place for a
  // test to pass a value. The member below copies it at construction, so it has to be set before
  // the start; a later change does not reach a service that already exists.
  static inline std::string initialToken;
  std::string token = initialToken;
  std::string PushToken() const override { return token; }
};

// The advertising identifier as a device with one reports it.
class TestAdvertisementsService final : public Norvel::CoreService,
                                        public Norvel::Advertisements::IAdvertisementsService {
 public:
  // Read when the coroutine resumes, not at construction, so a test can flip it between two
  // reports of the same running service.
  static inline bool supported = true;
  engine::Task<Norvel::Advertisements::AdvertisingIdentifierStatusPtr> GetAdvertisingIdentifierStatusAsync()
      override {
    // The answer comes a frame later, so a report that awaits it is suspended and cannot count on
    // a result at once.
    co_await engine::NextFrame{};
    co_return std::make_shared<Norvel::Advertisements::AdvertisingIdentifierStatus>(
        "38400000-8cf0-11bd-b23e-10b96e40000d", "", supported);
  }
};

// Builds a complete purchase whose values the assertions look for later: the id in console lines,
// the store id in subscription events, price and currency in what is sent. Just the type and the
// state vary; callers set restored or sandboxed on the copy they get.
Purchase MakePurchase(ProductType type, PurchaseState state = PurchaseState::Succeeded) {
  Purchase p;
  p.state = state;
  p.product = {.id = "coins_100", .storeId = "com.sandbash.coins100", .priceTrimmed = "4.99",
               .currencyCode = "EUR", .type = type};
  p.token = "tok-1";
  // Order id, signature and purchase JSON, in that order; the validation test expects them back as
  // order_id, signature and purchaseData.
  p.android = Norvel::InAppPurchases::AndroidPurchaseData{"GPA.1234", "sig==", R"({"orderId":"GPA.1234"})"};
  return p;
}

class Attribution : public SdkFixture {
 protected:
  // The static switches outlive a fixture, so they go back to their defaults first; otherwise the
  // token or the unsupported identifier of one test would leak into the next. The services are
  // just registered here: each test starts the SDK itself once its settings are chosen.
  void SetUp() override {
    SdkFixture::SetUp();
    TestMessagingService::initialToken.clear();
    TestAdvertisementsService::supported = true;
    Norvel::ServiceTypeRegistry::RegisterInterface(
        {.fullName = std::string(Norvel::Native::IFirebaseMessagingService::kFullName)});
    // Service and interface are tied by name alone, so the interfaces list must hold the same
    // kFullName the interface was registered under.
    Norvel::ServiceTypeRegistry::RegisterService<TestMessagingService>(
        {.fullName = "Test.MessagingService",
         .interfaces = {std::string(Norvel::Native::IFirebaseMessagingService::kFullName)}});
    Norvel::ServiceTypeRegistry::RegisterInterface(
        {.fullName = std::string(Norvel::Advertisements::IAdvertisementsService::kFullName)});
    Norvel::ServiceTypeRegistry::RegisterService<TestAdvertisementsService>(
        {.fullName = "Test.AdvertisementsService",
         .interfaces = {std::string(Norvel::Advertisements::IAdvertisementsService::kFullName)}});
  }
  // Unregisters the system-properties class as well, although one test alone registers it, so that
  // it is gone even when that test ends early. The class and both services go before the base
  // fixture is taken down.
  void TearDown() override {
    platform::android::JavaClassRegistry::Unregister("android.os.SystemProperties");
    Norvel::ServiceTypeRegistry::Unregister("Test.MessagingService");
    Norvel::ServiceTypeRegistry::Unregister("Test.AdvertisementsService");
    SdkFixture::TearDown();
  }

  platform::AttributionSdkStandIn& Sdk() { return *platform::AttributionSdk::StandIn(); }
  DesktopStoreService& Store() { return *Norvel::Core::GetService<DesktopStoreService>(); }
  // Null while the SDK has no child object of that name, which is what StartAttribution and the
  // restart test check before they use the provider.
  AppsFlyerProvider* Provider() {
    auto* o = Child(AppsFlyerProvider::kObjectName);
    return o ? o->GetComponent<AppsFlyerProvider>() : nullptr;
  }
  // The SDK with attribution running (the analytics consent granted).
  AppsFlyerProvider& StartAttribution(Plist config = BaseConfig()) {
    // The configuration must be on disk before the start reads it, and the consent is decided on
    // an SDK that already runs. Whatever the attribution SDK shall answer has to be set on Sdk()
    // before this helper is called.
    WriteConfig(config);
    Start();
    DecideAnalytics(ConsentStatus::Granted);
    EXPECT_NE(Provider(), nullptr);
    return *Provider();
  }
  // Returns a marker for a property that was not set, which keeps it apart from one set to an
  // empty text.
  static std::string UserProperty(const std::string& name) {
    const auto props = standins::AnalyticsStandIn::UserProperties();
    auto it = props.find(name);
    return it == props.end() ? "<unset>" : it->second;
  }
};

// Each row scripts an answer, an error or silence and then checks two user properties and one
// saved setting. Just the exact text "Non-organic" lets the media source through: the lower-case
// row ends as organic although it names a source. A missing status leaves the network unset but
// still passes the campaign on.
TEST_F(Attribution, ConversionDataBecomeTheAdNetworkAndCampaignProperties) {
  struct Case {
    const char* what;
    std::string data;
    std::string error;  // the SDK reports a failure instead
    double delay;       // negative: the SDK never answers
    // The two markers differ by store: "<unset>" is a missing user property, "<absent>" a missing
    // settings key. On an error or a time-out the stores part ways, as ad_network becomes
    // "unknown" while QXSDK_ad_source is not written.
    std::string adNetwork, adSource, campaign;
    bool warned;
    // Equals the delay for rows where the SDK answers; the silent row ends by the provider's own
    // time-out after 10 seconds.
    double eventAt;  // seconds after the start
  };
  // A null media source counts like a missing one, and a campaign that is a number arrives as
  // text: 7 becomes "7".
  const Case cases[] = {
      {"non-organic with its media source", R"({"af_status":"Non-organic","media_source":"unityads_int","campaign":"spring"})",
       "", 1, "unityads_int", "unityads_int", "spring", false, 1},
      {"non-organic without media source", R"({"af_status":"Non-organic","campaign":"c2"})", "", 1, "organic",
       "organic", "c2", false, 1},
      {"non-organic with a null media source", R"({"af_status":"Non-organic","media_source":null})", "", 1,
       "organic", "organic", "<unset>", false, 1},
      {"organic", R"({"af_status":"Organic","is_first_launch":true})", "", 1, "organic", "organic", "<unset>",
       false, 1},
      {"any other status", R"({"af_status":"non-organic","media_source":"x"})", "", 1, "organic", "organic",
       "<unset>", false, 1},
      {"no status", R"({"campaign":7})", "", 1, "<unset>", "<absent>", "7", false, 1},
      {"malformed", R"({"af_status": "Non-organic",)", "", 1, "<unset>", "<absent>", "<unset>", true, 1},
      {"not an object", R"(["af_status","Organic"])", "", 1, "<unset>", "<absent>", "<unset>", true, 1},
      {"the SDK fails", "", "network unreachable", 2, "unknown", "<absent>", "<unset>", false, 2},
      {"the SDK never answers", "", "", -1, "unknown", "<absent>", "<unset>", false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from nothing. Without DeleteAll the QXSDK_ad_source saved by an organic row
    // would still be there when a later row expects "<absent>", and without the console reset an
    // old warning would count for the next row.
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    standins::AnalyticsStandIn::ResetConsent();
    engine::Settings::DeleteAll();
    rt.console.Clear();
    // The swap comes before the answer is scripted, since a swap afterwards would throw the script
    // away.
    platform::AttributionSdk::Replace(nullptr);
    Sdk().conversionData = c.data;
    Sdk().conversionError = c.error;
    Sdk().conversionDelaySeconds = c.delay;
    auto& provider = StartAttribution();
    // The counter can hook on only now, as the provider does not exist before the start. Nothing
    // is missed: the earliest answer is due after one second.
    Counter received(provider.ReceivedConversionData);
    const double start = engine::Time::realtimeSinceStartup();
    // Fifteen seconds leave room for the slowest row, which ends at ten.
    RunUntil([&] { return received.count > 0; }, 15);
    ASSERT_EQ(received.count, 1);
    EXPECT_NEAR(received.lastTime - start, c.eventAt, 0.05);
    // True in each row, also after an error or a time-out: it says that waiting is over, not that
    // usable data came.
    EXPECT_TRUE(provider.HasConversionData());
    EXPECT_EQ(UserProperty("ad_network"), c.adNetwork);
    EXPECT_EQ(UserProperty("campaign"), c.campaign);
    EXPECT_EQ(engine::Settings::HasKey("QXSDK_ad_source") ? engine::Settings::GetString("QXSDK_ad_source")
                                                           : std::string("<absent>"),
              c.adSource);
    // The warning belongs to text that cannot be read as a JSON object, here a cut-off object and
    // an array. An error reported by the SDK does not produce it.
    EXPECT_EQ(rt.console.Contains("AppsFlyerProvider :: onConversionDataSuccess :: "), c.warned);
    // Carries each row past the ten-second limit: an answer at 1 second is followed up to second
    // 12, so a time-out still armed would raise the count to two.
    RunSeconds(11);
    EXPECT_EQ(received.count, 1) << "the time-out stays quiet once the SDK has answered";
  }
}

TEST_F(Attribution, DataAfterTheTimeOutRunTheSuccessPathAgain) {
  // Two seconds later than the time-out, so the provider has already settled for "unknown" when
  // the data come.
  Sdk().conversionDelaySeconds = 12;
  Sdk().conversionData = R"({"af_status":"Non-organic","media_source":"late_network"})";
  auto& provider = StartAttribution();
  Counter received(provider.ReceivedConversionData);
  // 10.1 seconds is just past the time-out, and two more make 12.1, just past the late answer, so
  // each check sees one new event.
  RunSeconds(10.1);
  EXPECT_EQ(received.count, 1);
  EXPECT_EQ(UserProperty("ad_network"), "unknown");
  RunSeconds(2);
  // Listeners are called a second time, so a handler of ReceivedConversionData has to bear two
  // calls in one run.
  EXPECT_EQ(received.count, 2);
  EXPECT_EQ(UserProperty("ad_network"), "late_network");
  EXPECT_EQ(engine::Settings::GetString("QXSDK_ad_source"), "late_network");
}

TEST_F(Attribution, StartsWithTheAppInstanceIdAndHandsOverThePushToken) {
  // No token yet: it is handed over when the messaging service receives one.
  WriteConfig(BaseConfig());
  Start();
  RunSeconds(0.5);  // the app-instance id arrives
  DecideAnalytics(ConsentStatus::Granted);
  // The half second before the consent matters: the id has to be there when attribution starts,
  // and it is then passed exactly once.
  EXPECT_EQ(Sdk().customerUserIds, std::vector<std::string>{standins::AnalyticsStandIn::AppInstanceId()});
  EXPECT_TRUE(rt.console.Contains("START APPS FLYER INITIALIZE"));
  EXPECT_TRUE(rt.console.Contains("END APPS FLYER INITIALIZE"));
  // The service exists but its token is empty, and an empty token is not handed over.
  EXPECT_TRUE(Sdk().uninstallTokens.empty());
  auto* messaging = Norvel::Core::GetService<TestMessagingService>();
  ASSERT_NE(messaging, nullptr);
  // Only the event carries this token; the service's own member stays empty. The provider
  // therefore has to use the event's argument and not ask PushToken() again.
  messaging->TokenReceived.Invoke("push-2");
  EXPECT_EQ(Sdk().uninstallTokens, std::vector<std::string>{"push-2"});
  EXPECT_FALSE(rt.console.Contains(kKey));

  // A token already there is handed over at the start.
  QXSDK::ResetForTests();
  Norvel::Core::ResetForTests();
  platform::AttributionSdk::Replace(nullptr);
  // Set after the reset and before the start, because the new service copies it at construction.
  // No event is raised this time, so the token can come from PushToken() alone.
  TestMessagingService::initialToken = "push-1";
  StartAttribution();
  EXPECT_EQ(Sdk().uninstallTokens, std::vector<std::string>{"push-1"});
}

TEST_F(Attribution, StorePurchasesGoToTheAttributionSdkForValidation) {
  struct Case {
    const char* what;
    Purchase purchase;
    bool testPurchasesOn;
    bool sent;
  };
  // The restored mark alone does not decide: with it a non-consumable is held back, while a
  // consumable is still sent.
  auto restored = [](ProductType t) {
    Purchase p = MakePurchase(t);
    p.restored = true;
    return p;
  };
  auto sandboxed = [] {
    Purchase p = MakePurchase(ProductType::Consumable);
    p.sandboxed = true;
    return p;
  };
  // The rows pin the filter: pending and failed purchases stay, subscriptions are left to their
  // own path, and a sandboxed purchase passes only when QXSDK_Test_Purchase is on.
  const Case cases[] = {
      {"a consumable", MakePurchase(ProductType::Consumable), false, true},
      {"a non-consumable", MakePurchase(ProductType::NonConsumable), false, true},
      {"pending", MakePurchase(ProductType::Consumable, PurchaseState::Pending), false, false},
      {"failed", MakePurchase(ProductType::Consumable, PurchaseState::Failed), false, false},
      {"a subscription (reported on its own)", MakePurchase(ProductType::Subscription), false, false},
      {"a restored non-consumable", restored(ProductType::NonConsumable), false, false},
      {"a restored consumable", restored(ProductType::Consumable), false, true},
      {"sandboxed", sandboxed(), false, false},
      {"sandboxed with test purchases on", sandboxed(), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    platform::AttributionSdk::Replace(nullptr);
    rt.console.Clear();
    auto config = BaseConfig();
    config["Google_PublicKey"] = "MIIBIjANBgkq";
    if (c.testPurchasesOn) config["QXSDK_Test_Purchase"] = "true";
    auto& provider = StartAttribution(config);
    // Without this check the rows that expect nothing to be sent would also pass if the provider
    // were not listening at all.
    EXPECT_TRUE(provider.coreIapEventsBound);
    Counter validated(AppsFlyerProvider::PurchaseValidateSuccess);
    Store().AnnouncePurchase(c.purchase);
    // No frame runs between the announcement and this line, so the purchase must be handed over
    // within the store's event. The validation result takes longer, hence the second that follows.
    ASSERT_EQ(Sdk().purchases.size(), c.sent ? 1u : 0u);
    EXPECT_EQ(rt.console.Contains("TRACKING CORE PURCHASE: coins_100"), c.sent);
    // Just the sandbox refusal is explained in the console; the test expects no such line for the
    // other purchases that are held back.
    EXPECT_EQ(rt.console.Contains("purchase coins_100 not tracked because of sandbox"),
              c.purchase.sandboxed && !c.testPurchasesOn);
    RunSeconds(1);
    EXPECT_EQ(validated.count, c.sent ? 1 : 0);
    // A row that sends nothing has no purchases[0] to look at.
    if (!c.sent) continue;
    const auto& sent = Sdk().purchases[0];
    EXPECT_EQ(sent.publicKey, "MIIBIjANBgkq");
    EXPECT_EQ(sent.signature, "sig==");
    EXPECT_EQ(sent.purchaseData, R"({"orderId":"GPA.1234"})");
    EXPECT_EQ(sent.price, "4.99");
    EXPECT_EQ(sent.currency, "EUR");
    // The whole map is compared, so an extra parameter fails the test as well as a missing one.
    EXPECT_EQ(sent.additionalParameters,
              (platform::AttributionValues{{"token", "tok-1"}, {"order_id", "GPA.1234"}}));
    EXPECT_TRUE(rt.console.Contains("didFinishValidateReceipt: "));
  }
}

TEST_F(Attribution, AFailedValidationTheDebugPropertyAndTheUnboundService) {
  // Set before the start, so that the first validation already ends in PurchaseValidateFail.
  Sdk().validationError = "invalid signature";
  StartAttribution();
  Counter failed(AppsFlyerProvider::PurchaseValidateFail);
  Store().AnnouncePurchase(MakePurchase(ProductType::Consumable));
  RunSeconds(1);
  EXPECT_EQ(failed.count, 1);
  EXPECT_TRUE(rt.console.Contains("didFinishValidateReceiptWithError: invalid signature"));
  // The conversion reporter is off on this platform: it was told nothing.
  ASSERT_NE(ConversionReporter::instance, nullptr);
  EXPECT_TRUE(ConversionReporter::instance->reported.empty());

  // With the debug property the purchase is logged, not sent.
  std::string asked;
  platform::android::JavaClassDef props;
  // Notes the name it is asked for, so the test proves the exact property as well as the effect of
  // "enabled". The lambda refers to the local variable, so the class must not be called once this
  // test has ended.
  props.Static("get", [&asked](std::string key) {
    asked = key;
    return std::string(key == "debug.purchase.qxsdk" ? "enabled" : "");
  });
  platform::android::JavaClassRegistry::Register("android.os.SystemProperties", std::move(props));
  rt.console.Clear();
  Store().AnnouncePurchase(MakePurchase(ProductType::Consumable));
  EXPECT_EQ(asked, "debug.purchase.qxsdk");
  EXPECT_TRUE(rt.console.Contains("TRACKING CORE PURCHASE: coins_100"));
  // Still the one purchase from above, whose validation failed. The tracking line is logged in
  // both cases, so the console alone does not show whether a purchase was sent.
  EXPECT_EQ(Sdk().purchases.size(), 1u);

  // The framework going down unbinds; coming up binds again.
  platform::android::JavaClassRegistry::Unregister("android.os.SystemProperties");
  // Just the event is raised; the store goes on announcing, which shows that the provider lets go
  // by itself. The debug property had to be gone by now, or the purchase after the rebinding would
  // be logged and not sent.
  Norvel::Core::WillDeinitialize.Invoke();
  EXPECT_FALSE(Provider()->coreIapEventsBound);
  Store().AnnouncePurchase(MakePurchase(ProductType::Consumable));
  EXPECT_EQ(Sdk().purchases.size(), 1u);
  // One announcement after the rebinding takes the count from 1 to 2; a handler bound twice would
  // make it 3.
  Norvel::Core::InitializationSucceeded.Invoke();
  EXPECT_TRUE(Provider()->coreIapEventsBound);
  Store().AnnouncePurchase(MakePurchase(ProductType::Consumable));
  EXPECT_EQ(Sdk().purchases.size(), 2u);
}

TEST_F(Attribution, SubscriptionEventsTellRenewalsApart) {
  auto& provider = StartAttribution();
  ConversionReporter::instance->SetEnabled(true);  // as the reporter of a build that reports
  const Purchase sub = MakePurchase(ProductType::Subscription);
  // Called directly, without the store, and twice with the same purchase. The first event says it
  // is no renewal, the second that it is, and the settings hold 1 under "SUB_" plus the store id,
  // not the shorter product id.
  provider.TrackSubscription(sub);
  provider.TrackSubscription(sub);
  ASSERT_EQ(Sdk().events.size(), 2u);
  EXPECT_EQ(Sdk().events[0].name, "af_subscribe");
  EXPECT_EQ(Sdk().events[0].values, (platform::AttributionValues{{"af_revenue", "4.99"},
                                                                  {"af_currency", "EUR"},
                                                                  {"af_content_id", "com.sandbash.coins100"},
                                                                  {"renewal", "false"}}));
  EXPECT_EQ(Sdk().events[1].values.at("renewal"), "true");
  EXPECT_EQ(engine::Settings::GetInt("SUB_com.sandbash.coins100"), 1);
  EXPECT_EQ(ConversionReporter::instance->reported,
            (std::vector<std::string>{"subscription com.sandbash.coins100", "subscription com.sandbash.coins100"}));

  // Off by the parameter: nothing is sent.
  auto config = BaseConfig();
  // The test writes the value in capitals and needs a restart for it to take effect.
  config["HC_SUB_TRACKING"] = "FALSE";
  WriteConfig(config);
  Restart();
  DecideAnalytics(ConsentStatus::Granted);
  ASSERT_NE(Provider(), nullptr);
  platform::AttributionSdk::Replace(nullptr);
  Provider()->TrackSubscription(sub);
  EXPECT_TRUE(Sdk().events.empty());
}

// ---------------------------------------------------------------- the subscription report

std::string Base64Decode(const std::string& text) {
  // As long as the text, which is more than enough: four characters decode to three bytes.
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // Text that is not Base64 gives an empty result, and Decrypt then fails on it for want of a
  // final block.
  if (n < 0) return {};
  // EVP_DecodeBlock counts the padding as data, so its length has to be corrected. "eA==" yields 3
  // bytes; the two equals signs at its end are taken off, which leaves the single byte "x".
  std::size_t padding = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

// What the endpoint does with a report: AES-128-CBC decryption with the shared key and the salt.
std::optional<std::string> Decrypt(const std::string& cipher, const std::string& key, const std::string& iv) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // One block longer than the input, the room OpenSSL asks for while decrypting.
  std::string plain(cipher.size() + 16, '\0');
  int n = 0, last = 0;
  // The chain runs the steps in order and stops at the first that fails. The final step writes
  // behind the n bytes already there and checks the padding, which is where a wrong key usually
  // shows.
  const bool ok =
      EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv.data())) == 1 &&
      EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                        reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size())) == 1 &&
      EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &last) == 1;
  // Freed before the result is looked at, so both ways out release the context.
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  // Cuts the buffer to the text without its padding: 32 cipher bytes that carry 16 plain ones
  // leave 16.
  plain.resize(static_cast<std::size_t>(n + last));
  return plain;
}

// The subscription-tracking endpoint: decrypts each report and keeps what it found.
struct Endpoint {
  // One request as it arrived. The body is kept even when nothing could be decrypted, so a failing
  // test can print it.
  struct Received {
    std::string body, accept, contentType, appId, salt, record;
    bool decrypted = false;
  };
  testhttp::LocalHttpServer server;
  // Guards the list, as the handler adds to it on the server's side while the test reads.
  std::mutex mutex;
  std::vector<Received> received;
  // The answer the handler gives; a test changes it before it causes the request that shall see
  // it.
  int status = 200;

  Endpoint() {
    // The route is in place before the server starts. The handler holds this, so an Endpoint must
    // stay where it is; its mutex already rules out copies.
    server.server().Post(SubscriptionReporter::kEndpointPath, [this](const httplib::Request& req,
                                                                     httplib::Response& res) {
      Received r;
      r.body = req.body;
      r.accept = req.get_header_value("Accept");
      r.contentType = req.get_header_value("Content-Type");
      // With exceptions switched off, unreadable text gives a discarded value. That is no object,
      // so the request is recorded with decrypted still false.
      const auto outer = nlohmann::json::parse(req.body, nullptr, false);
      if (outer.is_object() && outer.value("data", "").size() > 0) {
        r.appId = outer.value("app_id", "");
        r.salt = outer.value("salt", "");
        // The salt sent beside the data serves as the initialisation vector, which is why the
        // endpoint needs only the shared key in advance.
        if (auto plain = Decrypt(Base64Decode(outer["data"].get<std::string>()), kKey, r.salt)) {
          r.decrypted = true;
          r.record = *plain;
        }
      }
      std::lock_guard lock(mutex);
      received.push_back(r);
      res.status = status;
      res.set_content("{}", "application/json");
    });
    server.Start();
  }
  // Hands out a copy, so references into the result stay good while further reports arrive.
  std::vector<Received> Got() {
    std::lock_guard lock(mutex);
    return received;
  }
};

class SubscriptionReport : public Attribution {
 protected:
  // An empty host stands for no endpoint at all; the bad-key test uses that and overwrites the key
  // afterwards.
  Plist ReportConfig(const std::string& host) {
    auto config = BaseConfig();
    config["HC_SUB_TRACKING_HOST"] = host;
    config["HC_SUB_TRACKING_KEY"] = kKey;
    return config;
  }
  SubscriptionReporter& Reporter() {
    return *Child(SubscriptionReporter::kObjectName)->GetComponent<SubscriptionReporter>();
  }
  // Frames until the report has its answer (bounded by the wall clock: the endpoint is real).
  void WaitForAnswer(int reports = 1) {
    // The count is a total since the start, not a number of further reports: the second report of
    // a test is awaited with 2.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Reporter().reportsFinished() < reports && std::chrono::steady_clock::now() < deadline) Frame();
    ASSERT_EQ(Reporter().reportsFinished(), reports);
  }
};

TEST_F(SubscriptionReport, TheEndpointDecryptsTheRecordOfASubscription) {
  Endpoint endpoint;
  // The address is built with "/" here and with an empty path in the next test, and the report has
  // to arrive in both forms.
  StartAttribution(ReportConfig(endpoint.server.Url("/")));
  ASSERT_TRUE(Reporter().bound());
  Store().AnnouncePurchase(MakePurchase(ProductType::Subscription));
  EXPECT_TRUE(rt.console.Contains("TRACKING CORE SUBSCRIPTION: coins_100"));
  WaitForAnswer();
  const auto got = endpoint.Got();
  ASSERT_EQ(got.size(), 1u);
  const auto& r = got[0];
  EXPECT_EQ(r.accept, "application/json");
  EXPECT_EQ(r.contentType, "application/json");
  ASSERT_TRUE(r.decrypted) << r.body;
  EXPECT_EQ(r.appId, "com.sandbash.rally");
  // Compared as text, which pins the order of the members and the value as a string. The
  // transaction id is the purchase token, not the order id, and the name is the product id, not
  // the store id.
  EXPECT_EQ(r.record,
            R"({"idfa":"38400000-8cf0-11bd-b23e-10b96e40000d","appsflyer_id":")" + Sdk().appsFlyerId +
                R"(","transaction_id":"tok-1","value":"4.99","name":"coins_100","currency":"EUR","server_version":"1.0"})");
  // The outer body: members in order, and the same text kept as the last report.
  const auto outer = nlohmann::ordered_json::parse(r.body);
  // The names happen to be in alphabetical order, and plain nlohmann::json sorts its members. Only
  // the ordered type can show that the sender wrote them in this order.
  std::vector<std::string> members;
  for (const auto& [k, v] : outer.items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"app_id", "data", "salt"}));
  EXPECT_EQ(engine::Settings::GetString("jsonData"), r.body);
  EXPECT_TRUE(rt.console.Contains("subscription reported"));
  EXPECT_FALSE(rt.console.Contains(kKey)) << "the key never reaches the console";

  // Without a supported advertising identifier the record has no "idfa"; each report has its own salt.
  TestAdvertisementsService::supported = false;
  // The same service runs on, so the missing identifier shows that it is asked again for each
  // report.
  Store().AnnouncePurchase(MakePurchase(ProductType::Subscription));
  WaitForAnswer(2);
  const auto second = endpoint.Got().at(1);
  ASSERT_TRUE(second.decrypted);
  EXPECT_EQ(nlohmann::json::parse(second.record).count("idfa"), 0u);
  EXPECT_NE(second.salt, r.salt);
}

TEST_F(SubscriptionReport, OnlySucceededSubscriptionsAreReportedAndFailuresAreLogged) {
  Endpoint endpoint;
  auto config = ReportConfig(endpoint.server.Url(""));
  config["QXSDK_Test_Purchase"] = "true";
  StartAttribution(config);
  // Not reported: another product type, a pending purchase.
  Store().AnnouncePurchase(MakePurchase(ProductType::NonConsumable));
  Store().AnnouncePurchase(MakePurchase(ProductType::Subscription, PurchaseState::Pending));
  // A report that began late would still be caught, as exactly one request is allowed at the
  // endpoint further down.
  EXPECT_EQ(Reporter().reportsStarted(), 0);
  // A sandboxed one with test purchases on ("true" in any case) is, and a server error is logged.
  endpoint.status = 500;
  Purchase sandboxed = MakePurchase(ProductType::Subscription);
  sandboxed.sandboxed = true;
  Store().AnnouncePurchase(sandboxed);
  // An error answer finishes a report too: the counter stands for reports that ended, not for
  // those that succeeded.
  WaitForAnswer();
  EXPECT_EQ(endpoint.Got().size(), 1u);
  EXPECT_TRUE(rt.console.Contains("subscription report error 500"));
  EXPECT_FALSE(rt.console.Contains("subscription reported"));
  RunSeconds(2);
  EXPECT_EQ(endpoint.Got().size(), 1u) << "no retry";

  // No endpoint listening: the network error is logged with no status.
  endpoint.server.Stop();
  // Nobody can answer now, yet the total has to reach two. A failed connection must therefore
  // finish its report, or the wait would run into its ten-second limit.
  Store().AnnouncePurchase(MakePurchase(ProductType::Subscription));
  WaitForAnswer(2);
  EXPECT_TRUE(rt.console.Contains("subscription report error 0"));
}

TEST_F(SubscriptionReport, ABadKeyOrNoEndpointStopsBeforeSending) {
  Endpoint endpoint;
  struct Case {
    const char* what;
    std::string host, key, error;
  };
  // Each row breaks one thing and keeps the other right, so the message can come from that fault
  // alone. The key is counted in bytes: "short-key" has 9.
  const Case cases[] = {
      {"a key that is too short", endpoint.server.Url(""), "short-key",
       "error while encrypting: the subscription-report key (HC_SUB_TRACKING_KEY) must be 16 bytes, it has 9"},
      {"no key", endpoint.server.Url(""), "", "must be 16 bytes, it has 0"},
      {"no endpoint", "", kKey, "error while encrypting: no subscription-tracking endpoint is set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    rt.console.Clear();
    auto config = ReportConfig(c.host);
    config["HC_SUB_TRACKING_KEY"] = c.key;
    StartAttribution(config);
    Store().AnnouncePurchase(MakePurchase(ProductType::Subscription));
    RunSeconds(0.5);
    EXPECT_TRUE(rt.console.Contains(c.error));
    // The row without a key is left out, since searching for an empty text proves nothing.
    if (!c.key.empty()) {
      EXPECT_FALSE(rt.console.Contains(c.key)) << "the key is not logged";
    }
    // A report counts as started before key and endpoint are checked, and one stopped there does
    // not count as finished. WaitForAnswer would time out here, so the test runs a fixed half
    // second instead.
    EXPECT_EQ(Reporter().reportsStarted(), 1);
    EXPECT_EQ(Reporter().reportsFinished(), 0);
  }
  EXPECT_TRUE(endpoint.Got().empty());
}

TEST(SubscriptionSalt, SixteenLowerCaseLettersFromEveryPartOfTheAlphabet) {
  std::set<char> letters;
  std::set<std::string> salts;
  for (int i = 0; i < 300; ++i) {
    const std::string salt = SubscriptionReporter::MakeSalt();
    // Sixteen because the salt is used as the initialisation vector, which is one AES block long.
    ASSERT_EQ(salt.size(), 16u);
    for (char ch : salt) {
      ASSERT_TRUE(ch >= 'a' && ch <= 'z') << salt;
      letters.insert(ch);
    }
    salts.insert(salt);
  }
  // 300 salts of 16 letters make 4800 draws. With even odds the chance of missing a letter is
  // negligible, so a gap points to a wrong range, such as one that stops before z.
  EXPECT_EQ(letters.size(), 26u) << "every letter turns up in 4800 draws";
  EXPECT_EQ(salts.size(), 300u);
}

TEST(SubscriptionCipher, MatchesTheStandardAesCbcVectorAndPadsWholeBlocks) {
  // NIST SP 800-38A F.2.1, first block, then PKCS#7 adds a whole block of padding.
  using namespace std::string_literals;
  const std::string key = "\x2b\x7e\x15\x16\x28\xae\xd2\xa6\xab\xf7\x15\x88\x09\xcf\x4f\x3c"s;
  // The s suffix is essential: the vector begins with a zero byte, and built from a plain literal
  // the string would end there and be empty.
  const std::string iv = "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"s;
  const std::string plain = "\x6b\xc1\xbe\xe2\x2e\x40\x9f\x96\xe9\x3d\x7e\x11\x73\x93\x17\x2a"s;
  std::string error;
  const auto encoded = SubscriptionReporter::Encrypt(plain, key, iv, error);
  ASSERT_TRUE(encoded) << error;
  const std::string cipher = Base64Decode(*encoded);
  // The text fills its block exactly, so padding adds another 16 bytes. Only the first half is
  // compared with the published block; the padding is checked by Decrypt, which has to return the
  // 16 bytes unchanged.
  ASSERT_EQ(cipher.size(), 32u);
  EXPECT_EQ(cipher.substr(0, 16), "\x76\x49\xab\xac\x81\x19\xb2\x46\xce\xe9\x8e\x9b\x12\xe9\x19\x7d"s);
  EXPECT_EQ(Decrypt(cipher, key, iv), plain);
  // The key is still valid here, so the refusal and its message can only come from the five-byte
  // vector.
  EXPECT_FALSE(SubscriptionReporter::Encrypt("x", key, "short", error));
  EXPECT_NE(error.find("initialisation vector"), std::string::npos);
}

}  // namespace
}  // namespace sdk_test

namespace sdk_test {
namespace {

TEST(ScriptedPurchases, TheCommandLineFormIsReadOrRefusedWithThePartNamed) {
  using Tarvik::HyperCasual::ParseScriptedPurchases;
  using Tarvik::HyperCasual::ScriptedPurchase;
  std::vector<ScriptedPurchase> p;
  std::string error;
  // Written out of order at 4, 1.5 and 2 seconds; the result is sorted to 1.5, 2 and 4, so the
  // subscription named first ends up last.
  ASSERT_TRUE(ParseScriptedPurchases("4:vip.month:subscription,1.5:coins_100:consumable,2:skin:nonconsumable", p, error))
      << error;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].productId, "coins_100") << "in time order";
  EXPECT_EQ(p[0].at, 1.5);
  EXPECT_EQ(p[1].type, ProductType::NonConsumable);
  EXPECT_EQ(p[2].type, ProductType::Subscription);
  // Each text breaks one part: nothing at all, missing fields, an unknown type, a negative or
  // unreadable time, an empty or ill-formed product, and a trailing comma that leaves an empty
  // entry.
  for (const char* bad : {"", "3", "3:coins", "3:coins:gift", "-1:coins:consumable", "x:coins:consumable",
                          "3::consumable", "3:a/b:consumable", "1:a:consumable,"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseScriptedPurchases(bad, p, error));
    EXPECT_NE(error.find("--purchase-at expects"), std::string::npos);
    // The list still holds the three good purchases when the first bad text is read, so a refusal
    // must clear it. The last text has a valid first entry, and even that must not remain.
    EXPECT_TRUE(p.empty());
  }
}

}  // namespace
}  // namespace sdk_test
