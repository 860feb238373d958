// Interstitials: the controller, and the receiver "core_CrossPromo_Interstitials" of the native view.
#pragma once

#include "engine/core/Component.h"
#include "framework/crosspromo/Interstitial.h"
#include "framework/crosspromo/WebViewAdController.h"
#include "platform/android/MessageReceiver.h"

namespace Norvel::CrossPromo {

// Passes itself to the base template, so the base knows both the ad type and the concrete
// controller at compile time.
class InterstitialController final : public WebViewAdController<Interstitial, InterstitialController> {
 public:
  // The native view's messages go to this name, so it has to change on both sides together.
  static constexpr std::string_view kReceiverName = "core_CrossPromo_Interstitials";
  using WebViewAdController::WebViewAdController;

  AdUnit SupportedAdUnit() const override { return AdUnit::Interstitial; }
  void Initialize() override;
  void Deinitialize() override;

  static void HandleAdEvent(const std::string& adId, const std::string& eventId, const std::string& data);
  // Static, like HandleAdEvent, so there is no controller instance at entry and the event is tied
  // to its ad by adId alone.
  static void OnAndroidAdEventReceived(const std::string& adId, const std::string& eventId, const std::string& data) {
    HandleAdEvent(adId, eventId, data);
  }

  void OnAdExecuted(const std::string& id, bool success);
  void OnAdClicked(const std::string& id);
  void OnAdHidden(const std::string& id);
};

class InterstitialCommunication final : public engine::Component, public platform::android::MessageReceiver {
 public:
  static constexpr std::string_view kTypeName = "InterstitialCommunication";
  InterstitialCommunication();
  static void Reflect(engine::TypeBuilder<InterstitialCommunication>& t);

  // Stores the pointer without taking ownership; Deinitialize has to run before the controller is
  // destroyed, or the pointer would dangle.
  void Initialize(InterstitialController* controller) { controller_ = controller; }
  void Deinitialize() { controller_ = nullptr; }

  void OnAdShown(const std::string& id);
  void OnAdFailedToShow(const std::string& id);
  void OnAdClicked(const std::string& id);
  void OnAdHidden(const std::string& id);

 private:
  // Null until Initialize and again after Deinitialize, while the component itself can still
  // exist.
  InterstitialController* controller_ = nullptr;
};

}  // namespace Norvel::CrossPromo
