// The consent view that shows the publisher's native privacy-policy and terms-of-service popup. Closing
// the popup counts as accepting: every type the view was asked for comes back Granted.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Task.h"
#include "framework/privacy/IConsentView.h"
#include "framework/privacy/PrivacyPolicyViewController.h"

#include <optional>
#include <string_view>

namespace Norvel::Privacy {

class PrivacyPolicyView final : public IConsentView {
 public:
  static constexpr std::string_view kFullName = "Norvel.Privacy.PrivacyPolicyView";
  static constexpr std::string_view ProxyObjectName = "core_default_pp_tos_view";
  static constexpr std::string_view kPopupJavaClass = "com.tarvik.privacy.PrivacyPopup";
  static constexpr std::string_view kAlreadyShowing = "Can't show multiple consent screens at once";
  static constexpr std::string_view kNoLocalization =
      "There is no Localization module in the project. Check your Privacy Policy View Config Node.";

  PrivacyPolicyView() = default;
  ~PrivacyPolicyView() override;
  PrivacyPolicyView(const PrivacyPolicyView&) = delete;
  PrivacyPolicyView& operator=(const PrivacyPolicyView&) = delete;

  ConsentType SupportedConsentTypes() const override {
    return ConsentType::PrivacyPolicy | ConsentType::Analytics | ConsentType::Profiling |
           ConsentType::Over16YearsOld;
  }
  // Shows the popup and waits until it closes. A popup that cannot be shown at all (the native class is
  // missing) ends the request with an error instead of waiting for ever.
  engine::Task<ConsentViewResult> Show(std::vector<ConsentState> consentsStates) override;

  bool IsShowing() const { return taskCompletionSource_.has_value(); }

 private:
  void OnPopupClosed();
  void Unsubscribe();

  std::optional<engine::TaskCompletionSource<bool>> taskCompletionSource_;
  engine::WeakRef<PrivacyPolicyViewController> controller_;
};

}  // namespace Norvel::Privacy
