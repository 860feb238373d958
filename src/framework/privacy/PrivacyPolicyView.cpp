/*
 * Runs one popup request from start to finish. Show subscribes to the shared receiver, calls the
 * Java popup class and suspends until OnPopupClosed completes the source. The optional completion
 * source doubles as the busy flag, so it is filled before the first native call and emptied on
 * both ways out.
 */
#include "framework/privacy/PrivacyPolicyView.h"

#include "framework/core/Config.h"
#include "framework/core/Core.h"
#include "framework/core/Log.h"
#include "framework/privacy/IApplicationMetadataService.h"
#include "framework/privacy/ILocalizationService.h"
#include "framework/privacy/NativeProxyUtility.h"
#include "framework/privacy/PrivacyPolicyViewConfigNode.h"
#include "platform/android/AndroidJavaClass.h"

namespace Norvel::Privacy {

namespace android = platform::android;

PrivacyPolicyView::~PrivacyPolicyView() {
  // A request that ends while the popup is open (its service went away) must not leave a receiver behind
  // that completes a dead view.
  if (taskCompletionSource_) Unsubscribe();
}

void PrivacyPolicyView::Unsubscribe() {
  // The handle is cleared first, so a repeated call finds nothing to do; it is also empty when the
  // receiver has already been destroyed.
  PrivacyPolicyViewController* controller = controller_.Get();
  controller_.Reset();
  if (!controller) return;
  controller->PopupClosed.Remove(this, &PrivacyPolicyView::OnPopupClosed);
  // Another view's request may still wait on the same receiver.
  if (controller->PopupClosed.Empty()) NativeProxyUtility::RemoveProxy(ProxyObjectName);
}

void PrivacyPolicyView::OnPopupClosed() {
  // Detached before the result is set, so a second closing message cannot reach this view and
  // complete the same request twice.
  Unsubscribe();
  if (taskCompletionSource_) taskCompletionSource_->SetResult(true);
}

engine::Task<ConsentViewResult> PrivacyPolicyView::Show(std::vector<ConsentState> consentsStates) {
  // A second call is refused before it touches the subscription or the source of the request still
  // waiting.
  if (taskCompletionSource_) co_return ConsentViewResult::FromError(std::string(kAlreadyShowing));

  taskCompletionSource_.emplace();
  const engine::TaskCompletionSource<bool> closed = *taskCompletionSource_;
  auto& controller = NativeProxyUtility::GetOrAddProxy<PrivacyPolicyViewController>(ProxyObjectName);
  // Subscribed before the popup is asked for, so its closing message cannot arrive unheard.
  controller.PopupClosed.Add(this, &PrivacyPolicyView::OnPopupClosed);
  controller_ = engine::WeakRef<PrivacyPolicyViewController>(controller);

  std::string privacyPolicyUrl;
  std::string termsOfServiceUrl;
  // Without the metadata service both addresses stay empty and the popup is still requested.
  if (auto* metadata = Core::GetService<Metadata::IApplicationMetadataService>()) {
    privacyPolicyUrl = metadata->GetPrivacyPolicyUrl();
    termsOfServiceUrl = metadata->GetTermsOfServiceUrl();
  }

  const auto node = Core::Config().GetConfigNode<PrivacyPolicyViewConfigNode>();
  const android::AndroidJavaClass popup{std::string(kPopupJavaClass)};
  android::JavaResult configured =
      popup.TryCallStatic("ConfigureTosAndPrivacyPolicyPopup", node->pauseKovelWhenDisplayingPopup);

  auto* localization = Core::GetService<Localization::ILocalizationService>();
  if (!localization && node->useLocalizationModule) Log::Error(kNoLocalization);
  const bool localized = localization && node->useLocalizationModule;
  // With a localization service and the setting on, the default title is looked up as
  // "pp_popup_title"; otherwise the plain "Important Notice" is passed.
  auto text = [&](const std::string& key, const std::string& plain) {
    return localized ? localization->GetString(key) : plain;
  };

  // Read before the move below. If configuring failed, its result becomes the outcome and the show
  // call is skipped.
  const bool configuredOk = configured.ok();
  android::JavaResult shown = std::move(configured);
  if (configuredOk) {
    shown = popup.TryCallStatic(
        "ShowTosAndPrivacyPolicyPopup", text(node->popupTitleKey, node->popupTitleText),
        text(node->popupContentKey, node->popupContentText),
        text(node->termsOfServiceButtonLabelKey, node->termsOfServiceButtonLabelText),
        text(node->privacyPolicyButtonLabelKey, node->privacyPolicyButtonLabelText),
        text(node->acknowledgeButtonLabelKey, node->acknowledgeButtonLabelText), termsOfServiceUrl,
        privacyPolicyUrl, text(node->cancelMessageKey, node->cancelMessageText));
  }
  if (!shown.ok()) {
    // No closing message will follow, so the subscription and the busy flag are undone here; a
    // flag left set would refuse every later request on this view.
    Unsubscribe();
    taskCompletionSource_.reset();
    co_return ConsentViewResult::FromError("Privacy popup could not be shown: " + shown.error());
  }

  co_await closed.GetTask();
  taskCompletionSource_.reset();

  // The closing message carries no answer per type, so earlier statuses are overwritten; an empty
  // list gives an empty result.
  for (ConsentState& state : consentsStates) state.ConsentStatus = ConsentStatus::Granted;
  co_return ConsentViewResult::FromStates(std::move(consentsStates));
}

}  // namespace Norvel::Privacy
