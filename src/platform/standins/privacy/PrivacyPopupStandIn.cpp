/*
 * Simulates the Java popup for terms of service and privacy policy: the registered static calls
 * set the pause flag and show a popup, and accepting it sends the closed message to the receiver
 * object. A shown popup goes either to a presenter, which then has to lead to Accept() or
 * CloseUnanswered(), or to the console, with a timer that accepts it unless the options say to
 * wait. The shared state sits under one mutex that is released before the presenter, the timer or
 * the message is started, as these can call back in.
 */
#include "platform/standins/privacy/PrivacyPopupStandIn.h"

#include "engine/core/Console.h"
#include "engine/core/Runtime.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/android/MessageReceiver.h"
#include "platform/standins/EngineClockAnswer.h"

#include <charconv>
#include <cmath>
#include <mutex>

namespace platform::standins {

namespace {

namespace android = platform::android;

struct PopupState {
  std::mutex mutex;
  PrivacyPopupOptions options;
  PrivacyPopupStandIn::Presenter presenter;
  bool pauseGame = true;
  std::optional<PrivacyPopupContent> open;
  int shownCount = 0;
  std::uint64_t popupId = 0;  // tells a timer of an earlier popup from the current one
};
PopupState& State() {
  static PopupState state;
  return state;
}

// Accepts the popup `id` once the delay of engine real time has passed, unless it was closed meanwhile.
void ScheduleAcceptance(std::uint64_t id, const PrivacyPopupOptions& options) {
  if (options.wait) {
    engine::Console::Info(
        "PrivacyPopup: waiting for the player (--consent wait); the consent stays undecided");
    return;
  }
  const double seconds = options.acceptAfterSeconds;
  AnswerAfterEngineSeconds(seconds, [id, seconds] {
    {
      std::lock_guard lock(State().mutex);
      // If popup 2 is shown while popup 1's timer runs, that timer wakes with id 1, finds 2 and
      // ends, so popup 2 gets its own full delay. The lock must be gone before Accept(), which
      // takes it itself.
      if (State().popupId != id || !State().open) return;
    }
    if (engine::Runtime::Exists())
      engine::Console::Info("PrivacyPopup: accepted after " + std::to_string(seconds) +
                            " s (--consent accept-after)");
    PrivacyPopupStandIn::Accept();
  });
}

void WriteToConsole(const PrivacyPopupContent& c) {
  engine::Console::Info(std::string("PrivacyPopup: shown") + (c.pauseGame ? " (pauses the game)" : ""));
  const std::pair<const char*, const std::string*> lines[] = {
      {"title", &c.title},
      {"description", &c.description},
      {"terms of service button", &c.termsButtonLabel},
      {"privacy policy button", &c.privacyPolicyButtonLabel},
      {"accept button", &c.acceptButtonLabel},
      {"terms of service URL", &c.termsUrl},
      {"privacy policy URL", &c.privacyPolicyUrl},
      {"cancel message", &c.cancelMessage},
  };
  for (const auto& [label, text] : lines)
    engine::Console::Info(std::string("PrivacyPopup ") + label + ": " + *text);
}

void Show(PrivacyPopupContent content) {
  PrivacyPopupStandIn::Presenter presenter;
  PrivacyPopupOptions options;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(State().mutex);
    // The flag set last through the Java call decides, not the content passed in. A popup already
    // open is replaced without a closed message.
    content.pauseGame = State().pauseGame;
    State().open = content;
    ++State().shownCount;
    id = ++State().popupId;
    presenter = State().presenter;
    options = State().options;
  }
  // A presenter takes over the whole answer: neither console lines nor the accept timer follow,
  // whatever the options say.
  if (presenter) {
    presenter(content);
    return;
  }
  WriteToConsole(content);
  ScheduleAcceptance(id, options);
}

}  // namespace

void PrivacyPopupStandIn::Register() {
  android::JavaClassDef def;
  def.Static("ConfigureTosAndPrivacyPolicyPopup", [](bool pauseGame) {
    std::lock_guard lock(State().mutex);
    State().pauseGame = pauseGame;
  });
  def.Static(
      "ShowTosAndPrivacyPolicyPopup",
      [](std::string title, std::string description, std::string termsLabel, std::string privacyLabel,
         std::string acceptLabel, std::string termsUrl, std::string privacyUrl, std::string cancelMessage) {
        // The eight strings arrive by position and share one type, so a swapped pair would still
        // compile and show up as a wrong label or URL.
        PrivacyPopupContent c;
        c.title = std::move(title);
        c.description = std::move(description);
        c.termsButtonLabel = std::move(termsLabel);
        c.privacyPolicyButtonLabel = std::move(privacyLabel);
        c.acceptButtonLabel = std::move(acceptLabel);
        c.termsUrl = std::move(termsUrl);
        c.privacyPolicyUrl = std::move(privacyUrl);
        c.cancelMessage = std::move(cancelMessage);
        Show(std::move(c));
      });
  android::JavaClassRegistry::Register(std::string(kClassName), std::move(def));
}

void PrivacyPopupStandIn::Configure(const PrivacyPopupOptions& options) {
  std::lock_guard lock(State().mutex);
  // Show() copies the options, so a popup already waiting for its timer keeps its delay.
  State().options = options;
}

PrivacyPopupOptions PrivacyPopupStandIn::Options() {
  std::lock_guard lock(State().mutex);
  return State().options;
}

bool PrivacyPopupStandIn::ParseConsentOption(std::string_view text, PrivacyPopupOptions& options,
                                             std::string& error) {
  constexpr std::string_view kAcceptAfter = "accept-after=";
  if (text == "wait") {
    options.wait = true;
    return true;
  }
  if (text.substr(0, kAcceptAfter.size()) == kAcceptAfter) {
    const std::string_view number = text.substr(kAcceptAfter.size());
    double seconds = -1;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), seconds);
    // The whole text must be one finite number: "2.5" passes, "2s" stops before its end, and "inf"
    // parses but fails isfinite. On failure `options` is left as it was.
    if (ec == std::errc{} && end == number.data() + number.size() && std::isfinite(seconds) && seconds >= 0) {
      options.wait = false;
      options.acceptAfterSeconds = seconds;
      return true;
    }
  }
  error = "--consent expects accept-after=SECONDS (a number of seconds, 0 or more) or wait, got '" +
          std::string(text) + "'";
  return false;
}

void PrivacyPopupStandIn::SetPresenter(Presenter presenter) {
  std::lock_guard lock(State().mutex);
  State().presenter = std::move(presenter);
}

void PrivacyPopupStandIn::Accept() {
  {
    std::lock_guard lock(State().mutex);
    // The popup is cleared before the message goes out, so a second Accept() returns here and one
    // popup sends one closed message.
    if (!State().open) return;
    State().open.reset();
  }
  android::SendMessage(std::string(kReceiverObject), std::string(kClosedMessage), "");
}

void PrivacyPopupStandIn::CloseUnanswered() {
  // No closed message is sent, so the receiver is not told of an answer.
  std::lock_guard lock(State().mutex);
  State().open.reset();
  ++State().popupId;  // a pending acceptance belongs to the popup that went
}

bool PrivacyPopupStandIn::IsOpen() {
  std::lock_guard lock(State().mutex);
  return State().open.has_value();
}

std::optional<PrivacyPopupContent> PrivacyPopupStandIn::CurrentPopup() {
  std::lock_guard lock(State().mutex);
  return State().open;
}

int PrivacyPopupStandIn::ShownCount() {
  std::lock_guard lock(State().mutex);
  return State().shownCount;
}

void PrivacyPopupStandIn::Reset() {
  std::lock_guard lock(State().mutex);
  State().options = {};
  State().presenter = {};
  State().pauseGame = true;
  State().open.reset();
  State().shownCount = 0;
  // Counted up, not zeroed: with a timer pending for popup 1, Reset() makes the id 2 and the next
  // popup gets 3. Starting again from 0 would give that popup id 1 and let the old timer accept
  // it.
  ++State().popupId;
}

}  // namespace platform::standins
