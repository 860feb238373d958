/*
 * Sends an encrypted record to the tracking endpoint when the store announces a successful
 * subscription purchase. Awake hooks the framework core's start and shutdown events, so that Bind
 * and Unbind follow the purchase service as it comes and goes. TrackSubscription filters the
 * purchases and starts Report as a routine, which gathers the identifiers, encrypts them with a
 * fresh salt, saves the request text in the settings, posts it and waits for the answer. A client
 * stays in clients_ while its request is in flight.
 */
#include "sdk/facade/SubscriptionReporter.h"

#include "engine/core/Console.h"
#include "engine/core/Settings.h"
#include "engine/core/SharedLibrary.h"
#include "framework/core/Core.h"
#include "framework/privacy/IAdvertisementsService.h"
#include "platform/http/CoreWebClient.h"
#include "platform/random/SecureRandom.h"
#include "platform/standins/AttributionSdk.h"
#include "sdk/facade/AsciiText.h"
#include "sdk/facade/ConversionReporter.h"
#include "sdk/facade/InAppPurchasesService.h"
#include "sdk/facade/QXSDK.h"

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

namespace Tarvik::HyperCasual {

using Norvel::InAppPurchases::IInAppPurchasesService;
using Norvel::InAppPurchases::ProductType;
using Norvel::InAppPurchases::Purchase;
using Norvel::InAppPurchases::PurchaseState;

namespace {
constexpr const char* kTestPurchaseParameter = "QXSDK_Test_Purchase";
constexpr const char* kSubTrackingParameter = "HC_SUB_TRACKING";
constexpr const char* kAppIdParameter = "appId";
constexpr const char* kServerVersion = "1.0";
// Also put before the missing-endpoint and refused-request messages in Report, so this text in the
// console does not by itself mean that the cipher failed.
constexpr const char* kEncryptError = "error while encrypting: ";
constexpr const char* kReportError = "subscription report error ";
constexpr const char* kReported = "subscription reported";

// Looked up on every use instead of being stored, as the service can disappear between Bind and
// Unbind. Null when none runs.
IInAppPurchasesService* PurchaseService() { return Norvel::Core::GetService<IInAppPurchasesService>(); }

// OpenSSL's cipher, opened when the first report is encrypted: a run that reports no subscription neither
// maps libcrypto nor binds its symbols at start.
// clang-format off
#define SANDBASH_CIPHER_FUNCTIONS(X) \
  X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free) X(EVP_aes_128_cbc) X(EVP_EncryptInit_ex) X(EVP_EncryptUpdate) \
  X(EVP_EncryptFinal_ex) X(EVP_EncodeBlock)
// clang-format on

SANDBASH_SHARED_LIBRARY_TABLE(CipherLibrary, SANDBASH_CIPHER_FUNCTIONS)

const CipherLibrary& Cipher() {
  // The ABI built against.
  static const CipherLibrary lib = CipherLibrary::Open("libcrypto.so.3", "the cipher library");
  // The library is opened once per process and a failure is remembered as well: `loaded` stays
  // false, and Encrypt passes `error` on for each later report.
  return lib;
}

// Owns one cipher context and frees it on every way out of Encrypt. ctx is null when the library
// is not loaded or the allocation failed, so it must be tested before use. Copying is disabled
// because two owners would free the same context.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = Cipher().loaded ? Cipher().EVP_CIPHER_CTX_new() : nullptr;
  ~CipherContext() {
    if (ctx) Cipher().EVP_CIPHER_CTX_free(ctx);
  }
  CipherContext() = default;
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
};
}  // namespace

void SubscriptionReporter::Awake() {
  Norvel::Core::InitializationSucceeded.Add(this, &SubscriptionReporter::Bind);
  Norvel::Core::WillDeinitialize.Add(this, &SubscriptionReporter::Unbind);
  // The core may have initialised before this component awoke, and then its event would come too
  // late to bind.
  Bind();
}

// Handlers come off the store and the core before the component goes, so neither can call into a
// destroyed object.
void SubscriptionReporter::OnDestroy() {
  Unbind();
  Norvel::Core::InitializationSucceeded.Remove(this, &SubscriptionReporter::Bind);
  Norvel::Core::WillDeinitialize.Remove(this, &SubscriptionReporter::Unbind);
  clients_.clear();  // cancels what is still in flight; no handler runs afterwards
}

// Reached both from Awake and from the core's event; the flag keeps a second call from adding the
// handler twice, which would report each purchase twice. Without a store it stays unbound and the
// next InitializationSucceeded tries again.
void SubscriptionReporter::Bind() {
  if (bound_) return;
  auto* store = PurchaseService();
  if (!store) return;
  store->PurchaseUpdated.Add(this, &SubscriptionReporter::TrackSubscription);
  bound_ = true;
}

void SubscriptionReporter::Unbind() {
  if (!bound_) return;
  if (auto* store = PurchaseService())
    store->PurchaseUpdated.Remove(this, &SubscriptionReporter::TrackSubscription);
  // Cleared even if the service has already gone, so that Bind can attach to the next one.
  bound_ = false;
}

void SubscriptionReporter::TrackSubscription(const Purchase& purchase) {
  // Sandbox purchases are dropped unless the test parameter reads "true" in any letter case.
  if (purchase.sandboxed && AsciiUpper(QXSDK::GetParameter(kTestPurchaseParameter)) != "TRUE") return;
  if (purchase.state != PurchaseState::Succeeded) return;
  // Only the exact text "FALSE" turns tracking off; a missing parameter or "false" leaves it on.
  if (QXSDK::GetParameter(kSubTrackingParameter) == "FALSE") return;
  if (purchase.product.type != ProductType::Subscription) return;
  engine::Console::Info("TRACKING CORE SUBSCRIPTION: " + purchase.product.id);
  // Counts attempts. A report that cannot be encrypted or sent never reaches reportsFinished_, so
  // the two counters may stay apart.
  ++reportsStarted_;
  StartRoutine(Report(purchase.token, purchase.product.priceTrimmed, purchase.product.id,
                      purchase.product.currencyCode));
  // Does not depend on the report's outcome, and passes the store id where the report carries the
  // product id.
  if (auto* reporter = ConversionReporter::instance)
    reporter->SubscriptionPurchased(purchase.product.storeId);
}

// Draws random bytes and maps them to letters by b % 26: 233 gives 25, a 'z'. Were 234 to 255
// kept, the letters a to v would turn up more often than w to z.
std::string SubscriptionReporter::MakeSalt() {
  // Bytes at or above 234 (= 9 * 26) are drawn again, so every letter is equally likely.
  constexpr unsigned kLimit = 26 * 9;
  std::string salt;
  salt.reserve(kSaltLength);
  unsigned char buffer[32];
  while (salt.size() < kSaltLength) {
    // Throwing keeps a report from going out with a predictable salt; Report catches this and logs
    // it.
    if (!platform::SecureRandomBytes(buffer, sizeof buffer))
      throw std::runtime_error("the secure random generator failed");
    for (unsigned char b : buffer)
      if (b < kLimit && salt.size() < kSaltLength) salt.push_back(static_cast<char>('a' + b % 26));
  }
  return salt;
}

std::optional<std::string> SubscriptionReporter::Encrypt(std::string_view plaintext, std::string_view key,
                                                         std::string_view iv, std::string& error) {
  // The cipher is given bare pointers and reads 16 bytes from each, so both lengths must be
  // checked before the call. The message gives the key's length, not its content.
  if (key.size() != kKeyLength) {
    error = "the subscription-report key (" + std::string(kKeyParameter) + ") must be 16 bytes, it has " +
            std::to_string(key.size());
    return std::nullopt;
  }
  if (iv.size() != kSaltLength) {
    error = "the initialisation vector must be 16 bytes, it has " + std::to_string(iv.size());
    return std::nullopt;
  }
  const CipherLibrary& lib = Cipher();
  if (!lib.loaded) {
    error = lib.error;
    return std::nullopt;
  }
  CipherContext c;
  // PKCS#7 padding adds 1 to 16 bytes, so 16 extra are enough for any input; a plaintext of
  // exactly 16 bytes grows to 32.
  std::string cipher(plaintext.size() + 16, '\0');
  int written = 0;
  int last = 0;
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  // The calls depend on one another and stop at the first failure. The final block is written
  // behind what the update produced, hence out + written.
  if (!c.ctx ||
      lib.EVP_EncryptInit_ex(c.ctx, lib.EVP_aes_128_cbc(), nullptr,
                             reinterpret_cast<const unsigned char*>(key.data()),
                             reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
      lib.EVP_EncryptUpdate(c.ctx, out, &written, reinterpret_cast<const unsigned char*>(plaintext.data()),
                            static_cast<int>(plaintext.size())) != 1 ||
      lib.EVP_EncryptFinal_ex(c.ctx, out + written, &last) != 1) {
    error = "the AES cipher failed";
    return std::nullopt;
  }
  // For 20 bytes of plaintext the buffer has 36; the update writes 16, the final step 16 more, and
  // 32 remain.
  cipher.resize(static_cast<std::size_t>(written + last));
  // Base64 turns every 3 bytes, or a last remainder, into 4 characters: 32 bytes give 4 * 11 = 44.
  // The extra byte holds the terminating zero that EVP_EncodeBlock writes, and the resize below
  // removes it.
  std::string encoded(4 * ((cipher.size() + 2) / 3) + 1, '\0');
  const int length = lib.EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                         reinterpret_cast<const unsigned char*>(cipher.data()),
                                         static_cast<int>(cipher.size()));
  encoded.resize(static_cast<std::size_t>(length));
  return encoded;
}

// Takes its strings by value because the routine goes on after the purchase it was started from
// may be gone.
engine::Task<void> SubscriptionReporter::Report(std::string transactionId, std::string value,
                                                std::string name, std::string currency) {
  Norvel::Advertisements::AdvertisingIdentifierStatusPtr idfa;
  if (auto* ads = Norvel::Core::GetService<Norvel::Advertisements::IAdvertisementsService>()) {
    try {
      // A failure here costs only the idfa field; the report is still sent without it.
      idfa = co_await ads->GetAdvertisingIdentifierStatusAsync();
    } catch (const std::exception& e) {
      engine::Console::Warning(std::string("SubscriptionReporter: no advertising identifier: ") + e.what());
    }
  }
  // An ordered_json writes its fields in the order they are added, where the plain json type would
  // sort them by name.
  nlohmann::ordered_json record;
  if (idfa && idfa->IsSupported()) record["idfa"] = idfa->AdvertisingIdentifier();
  record["appsflyer_id"] = platform::AttributionSdk::Current().GetAppsFlyerId();
  record["transaction_id"] = transactionId;
  record["value"] = value;
  record["name"] = name;
  record["currency"] = currency;
  record["server_version"] = kServerVersion;

  // Trailing slashes are removed because kEndpointPath starts with one.
  std::string host = QXSDK::GetLocalParameter(kHostParameter);
  while (!host.empty() && host.back() == '/') host.pop_back();
  std::string error;
  std::optional<std::string> data;
  std::string salt;
  // Catches a failed random generator, and also dump(), which throws when a string is not valid
  // UTF-8.
  try {
    salt = MakeSalt();
    data = Encrypt(record.dump(), QXSDK::GetLocalParameter(kKeyParameter), salt, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Set only if encryption worked, so a bad key is reported first when key and endpoint are both
  // missing.
  if (data && host.empty())
    error =
        "no subscription-tracking endpoint is set (the local parameter " + std::string(kHostParameter) + ")";
  if (!data || host.empty()) {
    engine::Console::Error(kEncryptError + error);
    co_return;
  }

  nlohmann::ordered_json body;
  body["app_id"] = QXSDK::GetParameter(kAppIdParameter);
  body["data"] = *data;
  // The salt travels unencrypted because the endpoint needs it as the initialisation vector to
  // decrypt the data.
  body["salt"] = salt;
  const std::string text = body.dump();
  // Stored before sending, so the text remains even if the request fails. Each report overwrites
  // the one before.
  engine::Settings::SetString(kLastReportKey, text);
  engine::Settings::Save();

  auto client = std::make_shared<Norvel::Web::CoreWebClient>();
  // Turns the client's callback into a task that this routine can await.
  engine::TaskCompletionSource<Norvel::Web::WebResult> answered;
  const bool started =
      client->SendAsync({.method = "POST",
                         .url = host + kEndpointPath,
                         .headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
                         .body = text},
                        [answered](const Norvel::Web::WebResult& r) mutable { answered.SetResult(r); });
  // No answer is awaited for a refused request, and the client was not yet added to clients_, so
  // there is nothing to undo.
  if (!started) {
    const auto why = client->LastError();
    engine::Console::Error(kEncryptError + (why ? why->message : std::string("the request was refused")));
    co_return;
  }
  clients_.insert(client);
  const Norvel::Web::WebResult result = co_await answered.GetTask();
  clients_.erase(client);
  ++reportsFinished_;
  // Only status 200 counts as success; a 201 or 204 is logged as an error with its code.
  if (result.Succeeded() && result.response.statusCode == 200) {
    engine::Console::Info(kReported);
  } else {
    std::string line = kReportError + std::to_string(result.response.statusCode);
    if (result.error && result.error->kind == Norvel::Web::WebErrorKind::Transfer)
      line += " (" + result.error->message + ")";
    engine::Console::Error(line);
  }
}

}  // namespace Tarvik::HyperCasual
