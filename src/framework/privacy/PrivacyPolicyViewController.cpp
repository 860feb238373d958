/*
 * Turns a native message into an event: the constructor binds the message name to a handler, and
 * that handler raises PopupClosed for the subscribed views.
 */
#include "framework/privacy/PrivacyPolicyViewController.h"

#include "engine/core/Reflection.h"

namespace Norvel::Privacy {

PrivacyPolicyViewController::PrivacyPolicyViewController() {
  RegisterMessage(std::string(kPopupClosedMessage), &PrivacyPolicyViewController::NativePopupClosed);
}

void PrivacyPolicyViewController::NativePopupClosed() { PopupClosed.Invoke(); }

void PrivacyPolicyViewController::Reflect(engine::TypeBuilder<PrivacyPolicyViewController>& t) {
  t.template Base<engine::Component>();
}

}  // namespace Norvel::Privacy
