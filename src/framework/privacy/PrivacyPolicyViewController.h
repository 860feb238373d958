// Receiver of the native privacy popup's closing message ("NativePopupClosed", sent by object name).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "platform/android/MessageReceiver.h"

#include <string_view>

namespace engine {
template <class T>
class TypeBuilder;
}

namespace Norvel::Privacy {

class PrivacyPolicyViewController final : public engine::Component,
                                          public platform::android::MessageReceiver {
 public:
  static constexpr std::string_view kTypeName = "PrivacyPolicyViewController";
  static constexpr std::string_view kPopupClosedMessage = "NativePopupClosed";

  PrivacyPolicyViewController();

  engine::Event<> PopupClosed;

  // Called by the native popup when the player accepted and it closed.
  void NativePopupClosed();

  static void Reflect(engine::TypeBuilder<PrivacyPolicyViewController>& t);
};

}  // namespace Norvel::Privacy
