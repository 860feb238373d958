// Native events of the banner, interstitial and rewarded web views, routed to their controllers and ads.
#include "engine/core/Console.h"
#include "engine/core/Reflection.h"
#include "framework/core/Log.h"
#include "framework/crosspromo/BannerController.h"
#include "framework/crosspromo/InterstitialController.h"
#include "framework/crosspromo/RewardedController.h"
#include "framework/privacy/NativeProxyUtility.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <random>

namespace Norvel::CrossPromo {

using Privacy::NativeProxyUtility;

// Draws 128 random bits, overwrites the six that mark version and variant, and prints them in
// groups of 8-4-4-4-12 hex digits.
std::string NewAdIdentifier() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::uint64_t hi, lo;
  {
    // Each draw changes the generator's state, so both draws are made under the lock. The
    // formatting below works on locals and needs none.
    std::lock_guard lock(mutex);
    hi = generator();
    lo = generator();
  }
  // Bits 12 to 15 are cleared and set to 4, so the third group starts with "4".
  hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
  // The top two bits become binary 10, so the fourth group starts with 8, 9, a or b.
  lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // RFC 4122 variant
  // 36 characters and the terminating zero.
  char text[37];
  // hi fills the first three groups with its 32, 16 and 16 bits; lo fills the last two with its
  // top 16 and low 48 bits.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return text;
}

// The whole text must match: "True" is true, while "1", " true" and an empty string are false.
bool ParseEventFlag(const std::string& data) {
  std::string lower = data;
  // The unsigned char parameter matters: tolower is undefined for the negative values that bytes
  // above 127 can have as plain char.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "true";
}

// ---- banners ----

namespace {
// One size for the whole process, created on first use. Zero stands for "not set yet".
engine::Vector2& SupportedBannerSize() {
  static engine::Vector2 size{0, 0};
  return size;
}
}  // namespace

engine::Vector2 BannerController::GetSupportedBannerSize() {
  auto& size = SupportedBannerSize();
  // Compares the squared length, so a size shorter than 0.00001 counts as unset: {0, 0} becomes
  // {320, 50}, while {0, 50} has 2500 and stays. `size` is a reference, so the default is stored
  // and later calls return it too.
  if (size.x * size.x + size.y * size.y < 1e-10f) size = {320, 50};
  return size;
}
void BannerController::SetSupportedBannerSize(engine::Vector2 size) { SupportedBannerSize() = size; }

void BannerController::Initialize() {
  // Called for its side effect: an unset size gets its default here.
  GetSupportedBannerSize();
  WebViewAdController::Initialize();
  NativeProxyUtility::GetOrAddProxy<BannerCommunication>(kReceiverName).Initialize(this);
}

// Stops the routing from the inside out. Controller() no longer returns this object, then the
// receiver is deinitialised, and the proxy goes last because the receiver is looked up through it.
void BannerController::Deinitialize() {
  WebViewAdController::Deinitialize();
  if (auto* object = NativeProxyUtility::FindProxyObject(kReceiverName))
    if (auto* receiver = object->GetComponent<BannerCommunication>()) receiver->Deinitialize();
  NativeProxyUtility::RemoveProxy(kReceiverName);
}

// Static entry for events that arrive without a controller pointer; the target is whichever
// controller was initialised last and is still current.
void BannerController::HandleAdEvent(const std::string& adId, const std::string& eventId, const std::string& data) {
  BannerController* controller = Controller();
  if (!controller) {
    Log::Error("[CP] Banner event received, but the controller is not set!");
    return;
  }
  // `data` is used as a flag for "shown" alone, where anything but "true" means the show failed.
  // "hidden" is just logged, as Banner::Hide raises the Hidden event itself.
  if (eventId == "shown")
    controller->OnBannerExecuted(adId, ParseEventFlag(data));
  else if (eventId == "click")
    controller->OnBannerClicked(adId);
  else if (eventId == "hidden")
    Log::Info("[CP] Banner hidden.");
  else if (eventId == "override")
    controller->OnAdOverriden(adId);
  else if (eventId == "unloaded")
    controller->OnBannerUnloaded(adId);
  else
    Log::Error("[CP] Unrecognized ad event " + eventId + " for banner with id " + adId + " and data: " + data);
}

void BannerController::OnBannerExecuted(const std::string& id, bool success) {
  // An identifier that is no longer registered is ignored without a log entry, unlike for the
  // other two ad kinds.
  if (auto banner = Find(id)) banner->OnBannerExecuted(success);
}
void BannerController::OnBannerClicked(const std::string& id) {
  if (auto banner = Find(id)) banner->Click();
}
// The replaced banner is marked so that its Show is refused, but it stays registered until its
// unload event arrives. The warning is logged even when the identifier is unknown.
void BannerController::OnAdOverriden(const std::string& id) {
  Log::Warning("[CP] You've shown another banner w/o properly destroying previous banner.");
  if (auto banner = Find(id)) banner->MarkDestroyed();
}
// Releases the controller's reference. Banner::Destroy leaves the entry in place and asks the
// native side to unload, so the banner can still be found until this event.
void BannerController::OnBannerUnloaded(const std::string& id) { Forget(id); }

// Messages are bound by these strings, so they must match what the sender uses, including the
// spelling "Overriden".
BannerCommunication::BannerCommunication() {
  RegisterMessage("OnBannerShown", &BannerCommunication::OnBannerShown);
  RegisterMessage("OnBannerFailedToShow", &BannerCommunication::OnBannerFailedToShow);
  RegisterMessage("OnBannerClicked", &BannerCommunication::OnBannerClicked);
  RegisterMessage("OnBannerOverriden", &BannerCommunication::OnBannerOverriden);
  RegisterMessage("OnBannerUnloaded", &BannerCommunication::OnBannerUnloaded);
}
void BannerCommunication::Reflect(engine::TypeBuilder<BannerCommunication>& t) { t.Base<engine::Component>(); }

// Here the message name carries the outcome that HandleAdEvent reads from `data`; both routes end
// in the controller's OnBannerExecuted.
void BannerCommunication::OnBannerShown(const std::string& id) {
  Log::InfoFormat("[CP] Managed - OnBannerShown `{0}`", id);
  // Without a controller the message is logged and dropped.
  if (controller_) controller_->OnBannerExecuted(id, true);
}
void BannerCommunication::OnBannerFailedToShow(const std::string& id) {
  Log::InfoFormat("[CP] Managed - OnBannerFailedToShow `{0}`", id);
  if (controller_) controller_->OnBannerExecuted(id, false);
}
void BannerCommunication::OnBannerClicked(const std::string& id) {
  Log::InfoFormat("[CP] Managed - OnBannerClicked `{0}`", id);
  if (controller_) controller_->OnBannerClicked(id);
}
void BannerCommunication::OnBannerOverriden(const std::string& id) {
  Log::InfoFormat("[CP] Managed - OnBannerOverriden `{0}`", id);
  if (controller_) controller_->OnAdOverriden(id);
}
void BannerCommunication::OnBannerUnloaded(const std::string& id) {
  Log::InfoFormat("[CP] Managed - OnBannerUnloaded `{0}`", id);
  if (controller_) controller_->OnBannerUnloaded(id);
}

// ---- interstitials ----

void InterstitialController::Initialize() {
  WebViewAdController::Initialize();
  NativeProxyUtility::GetOrAddProxy<InterstitialCommunication>(kReceiverName).Initialize(this);
}

void InterstitialController::Deinitialize() {
  // Same order as for banners: routing first, then the receiver, then the proxy it is found
  // through.
  WebViewAdController::Deinitialize();
  if (auto* object = NativeProxyUtility::FindProxyObject(kReceiverName))
    if (auto* receiver = object->GetComponent<InterstitialCommunication>()) receiver->Deinitialize();
  NativeProxyUtility::RemoveProxy(kReceiverName);
}

// Works like the banner version, except that "hidden" reaches the ad here, because it ends an
// interstitial's life.
void InterstitialController::HandleAdEvent(const std::string& adId, const std::string& eventId,
                                           const std::string& data) {
  InterstitialController* controller = Controller();
  if (!controller) {
    Log::Error("[CP] Interstitial event received, but the controller is not set!");
    return;
  }
  if (eventId == "shown")
    controller->OnAdExecuted(adId, ParseEventFlag(data));
  else if (eventId == "click")
    controller->OnAdClicked(adId);
  else if (eventId == "hidden")
    controller->OnAdHidden(adId);
  else
    Log::Error("[CP] Unrecognized ad event " + eventId + " for interstitial with id " + adId + " and data: " + data);
}

// Find returns null once the ad has been hidden and forgotten, so a late event ends as a warning.
// A failed show leaves the ad registered and not destroyed.
void InterstitialController::OnAdExecuted(const std::string& id, bool success) {
  if (auto ad = Find(id))
    ad->OnAdExecuted(success);
  else
    Log::Warning("Received an 'executed' event for interstitial which is no longer available.");
}
void InterstitialController::OnAdClicked(const std::string& id) {
  if (auto ad = Find(id))
    ad->Click();
  else
    Log::Warning("Received a 'clicked' event for interstitial which is no longer available.");
}
void InterstitialController::OnAdHidden(const std::string& id) {
  // `ad` is a reference of its own, so the object survives Forget. Find has released the map's
  // lock by now, so a Hidden handler can request the next ad without a deadlock.
  if (auto ad = Find(id)) {
    ad->Hidden.Invoke();
    // Set after the handlers have run, so they still see isDestroyed() as false.
    ad->MarkDestroyed();
    Forget(id);
  } else {
    Log::Warning("Received a 'hidden' event for interstitial which is no longer available.");
  }
}

// As for banners, the strings are the contract with the sender, not the method names.
InterstitialCommunication::InterstitialCommunication() {
  RegisterMessage("OnAdShown", &InterstitialCommunication::OnAdShown);
  RegisterMessage("OnAdFailedToShow", &InterstitialCommunication::OnAdFailedToShow);
  RegisterMessage("OnAdClicked", &InterstitialCommunication::OnAdClicked);
  RegisterMessage("OnAdHidden", &InterstitialCommunication::OnAdHidden);
}
void InterstitialCommunication::Reflect(engine::TypeBuilder<InterstitialCommunication>& t) {
  t.Base<engine::Component>();
}
void InterstitialCommunication::OnAdShown(const std::string& id) {
  Log::InfoFormat("[CP] Managed - OnAdShown `{0}`", id);
  if (controller_) controller_->OnAdExecuted(id, true);
}
void InterstitialCommunication::OnAdFailedToShow(const std::string& id) {
  Log::InfoFormat("[CP] Managed - OnAdFailedToShow `{0}`", id);
  // Same path as a successful show, but the false flag leads to ShowFailed and no impression.
  if (controller_) controller_->OnAdExecuted(id, false);
}
void InterstitialCommunication::OnAdClicked(const std::string& id) {
  Log::InfoFormat("[CP] Managed - OnAdClicked `{0}`", id);
  if (controller_) controller_->OnAdClicked(id);
}
void InterstitialCommunication::OnAdHidden(const std::string& id) {
  Log::InfoFormat("[CP] Managed - OnAdHidden `{0}`", id);
  if (controller_) controller_->OnAdHidden(id);
}

// ---- rewarded ----

void RewardedController::HandleAdEvent(const std::string& adId, const std::string& eventId, const std::string& data) {
  // Looked up anew for each event, so a listener made for an earlier show reaches the controller
  // that is current now.
  RewardedController* controller = Controller();
  if (!controller) {
    Log::Error("[CP] Rewarded event received, but the controller is not set!");
    return;
  }
  // The meaning of `data` depends on the event: for "shown" it tells whether the show worked, for
  // "hidden" whether the reward is granted.
  if (eventId == "shown") {
    if (auto ad = controller->Find(adId))
      ad->OnAdExecuted(ParseEventFlag(data));
    else
      Log::Warning("Received an 'executed' event for rewarded which is no longer available.");
  } else if (eventId == "click") {
    if (auto ad = controller->Find(adId))
      ad->Click();
    else
      Log::Warning("Received a 'clicked' event for rewarded which is no longer available.");
  } else if (eventId == "hidden") {
    if (auto ad = controller->Find(adId)) {
      // Anything but "true", an empty string included, hides the ad without a reward. The ad
      // raises its events before the entry is removed, so handlers can still find it by
      // identifier.
      ad->HideWithResult(ParseEventFlag(data));
      controller->Forget(adId);
    } else {
      Log::Warning("Received a 'hidden' event for rewarded which is no longer available.");
    }
  } else {
    Log::Error("[CP] Unrecognized ad event " + eventId + " for rewarded with id " + adId + " and data: " + data);
  }
}

// The callback captures nothing and goes through the static HandleAdEvent, so it holds no pointer
// that could dangle when the ad or controller goes away before the Java side lets go of the
// listener.
RewardedAndroidListner::RewardedAndroidListner() : AndroidJavaProxy(std::string(kInterfaceName)) {
  AddMethod("OnAdEventReceived", [](std::string adId, std::string eventId, std::string data) {
    engine::Console::Info("ENTER callback OnAndroidAdEventReceived: " + adId + " " + eventId + " " + data);
    RewardedController::HandleAdEvent(adId, eventId, data);
  });
}

// Returns the base type, so Rewarded::Show can pass a listener on without naming its class. Each
// call makes a new one.
std::shared_ptr<platform::android::AndroidJavaProxy> MakeRewardedAndroidListener() {
  return std::make_shared<RewardedAndroidListner>();
}

}  // namespace Norvel::CrossPromo
