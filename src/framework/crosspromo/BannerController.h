// Banners: the controller, and the receiver "core_CrossPromo_banners" that native banner views report to.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "framework/crosspromo/Banner.h"
#include "framework/crosspromo/WebViewAdController.h"
#include "platform/android/MessageReceiver.h"

namespace Norvel::CrossPromo {

// Passes itself to the base template as the second argument, so the shared web view logic is
// compiled against this class; the inherited constructors take the service as host.
class BannerController final : public WebViewAdController<Banner, BannerController> {
 public:
  static constexpr std::string_view kReceiverName = "core_CrossPromo_banners";
  using WebViewAdController::WebViewAdController;

  AdUnit SupportedAdUnit() const override { return AdUnit::Banner; }
  void Initialize() override;
  void Deinitialize() override;

  // Width x height of the banner slot; 320 x 50 until set.
  static engine::Vector2 GetSupportedBannerSize();
  // Static, so the size is shared by the whole process and can be set before a controller exists.
  static void SetSupportedBannerSize(engine::Vector2 size);

  static void HandleAdEvent(const std::string& adId, const std::string& eventId, const std::string& data);
  // Second entry point for native events; it adds nothing of its own, so both names lead to the
  // same handling.
  static void OnAndroidAdEventReceived(const std::string& adId, const std::string& eventId, const std::string& data) {
    HandleAdEvent(adId, eventId, data);
  }

  void OnBannerExecuted(const std::string& id, bool success);
  void OnBannerClicked(const std::string& id);
  void OnAdOverriden(const std::string& id);
  void OnBannerUnloaded(const std::string& id);
};

// Engine component that stands between the native callbacks and the controller, which it borrows
// and does not own.
class BannerCommunication final : public engine::Component, public platform::android::MessageReceiver {
 public:
  static constexpr std::string_view kTypeName = "BannerCommunication";
  BannerCommunication();
  static void Reflect(engine::TypeBuilder<BannerCommunication>& t);

  // Keeps a bare pointer: the controller has to outlive this link or end it through Deinitialize,
  // or later callbacks would use a dangling address.
  void Initialize(BannerController* controller) { controller_ = controller; }
  void Deinitialize() { controller_ = nullptr; }

  void OnBannerShown(const std::string& id);
  void OnBannerFailedToShow(const std::string& id);
  void OnBannerClicked(const std::string& id);
  void OnBannerOverriden(const std::string& id);
  void OnBannerUnloaded(const std::string& id);

 private:
  // Null before Initialize and again after Deinitialize.
  BannerController* controller_ = nullptr;
};

}  // namespace Norvel::CrossPromo
