// Desktop stand-in of the publisher's native privacy popup, Java class "com.tarvik.privacy.PrivacyPopup".
// It takes the popup's eight texts and, when the player accepts, sends "NativePopupClosed" to the receiver
// object "core_default_pp_tos_view". A presenter shows the popup: the game window installs one; without
// it the texts go to the console and the popup accepts itself after a delay of engine real time
// (`--consent accept-after=SECONDS`) or never (`--consent wait`).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::standins {

struct PrivacyPopupOptions {
  static constexpr double kDefaultAcceptAfterSeconds = 0.0;  // at once: the popup never covers a frame
  bool wait = false;                                       // never accept by itself
  double acceptAfterSeconds = kDefaultAcceptAfterSeconds;  // engine real time after the popup showed
};

// What one popup shows, in the order the native call passes it.
struct PrivacyPopupContent {
  bool pauseGame = true;  // the option of the last ConfigureTosAndPrivacyPolicyPopup call
  std::string title, description, termsButtonLabel, privacyPolicyButtonLabel, acceptButtonLabel;
  std::string termsUrl, privacyPolicyUrl, cancelMessage;
};

class PrivacyPopupStandIn {
 public:
  static constexpr std::string_view kClassName = "com.tarvik.privacy.PrivacyPopup";
  static constexpr std::string_view kReceiverObject = "core_default_pp_tos_view";
  static constexpr std::string_view kClosedMessage = "NativePopupClosed";

  // Registers the Java class with the bridge.
  static void Register();

  // The headless behaviour (the command line's --consent). Takes effect for popups shown afterwards.
  static void Configure(const PrivacyPopupOptions& options);
  static PrivacyPopupOptions Options();
  // "accept-after=SECONDS" (SECONDS >= 0) or "wait"; false with `error` saying what is accepted otherwise.
  static bool ParseConsentOption(std::string_view text, PrivacyPopupOptions& options, std::string& error);

  // Shows a popup instead of the console and the timer; called on the thread of the native call. The
  // presenter calls Accept() when the player accepts. An empty function restores the headless behaviour.
  using Presenter = std::function<void(const PrivacyPopupContent&)>;
  static void SetPresenter(Presenter presenter);

  // The player accepted: the popup closes and the receiver gets "NativePopupClosed" at the next frame.
  // Nothing when no popup is open. Any thread.
  static void Accept();
  // The app went away with the popup open (a run ended): it closes unanswered.
  static void CloseUnanswered();
  static bool IsOpen();
  static std::optional<PrivacyPopupContent> CurrentPopup();
  static int ShownCount();  // popups shown since the last Reset
  static void Reset();      // closes the popup, forgets the count, the options and the presenter (tests)
};

}  // namespace platform::standins
