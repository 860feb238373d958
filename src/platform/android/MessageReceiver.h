// Named message receivers: native code addresses an object by name and a method by name, with one text
// argument, and the message is delivered on the main thread.
//
//   class BannerCommunication : public engine::Component, public platform::android::MessageReceiver {
//    public:
//     BannerCommunication() { RegisterMessage("OnBannerShown", &BannerCommunication::OnBannerShown); }
//     void OnBannerShown(const std::string& bannerId);
//   };
//   platform::android::SendMessage("core_CrossPromo_banners", "OnBannerShown", "b-17");   // any thread
//
// Delivery finds the first active object of that name (the active level's objects, then the persistent
// ones, depth first) that carries a receiver, and calls the method on each of its receivers that has it,
// enabled or not. A message nobody takes is reported on the console.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace platform::android {

// Mix into a component (alongside engine::Component) to take named messages.
class MessageReceiver {
 public:
  using Handler = std::function<void(const std::string& text)>;

  MessageReceiver() = default;
  virtual ~MessageReceiver() = default;
  // Copies (templates instantiated into a scene) start without handlers: their constructors register anew.
  MessageReceiver(const MessageReceiver&) {}
  MessageReceiver& operator=(const MessageReceiver&) { return *this; }

  void RegisterMessage(std::string method, Handler handler);
  template <class C>
  void RegisterMessage(std::string method, void (C::*fn)(const std::string&)) {
    C* self = static_cast<C*>(this);
    RegisterMessage(std::move(method), [self, fn](const std::string& text) { (self->*fn)(text); });
  }
  template <class C>
  void RegisterMessage(std::string method, void (C::*fn)()) {
    C* self = static_cast<C*>(this);
    RegisterMessage(std::move(method), [self, fn](const std::string&) { (self->*fn)(); });
  }
  void UnregisterMessage(std::string_view method);
  bool HasMessage(std::string_view method) const;
  // Runs the handler; false when this receiver has none for the method. Main thread.
  bool ReceiveMessage(std::string_view method, const std::string& text);

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

// Queues the message for the main thread (engine::MainThreadQueue); delivered at the next frame's start.
// Callable from any thread.
void SendMessage(std::string objectName, std::string methodName, std::string text);

// Delivers at once (main thread). Returns whether some receiver took it; otherwise the console says why.
bool DeliverMessage(std::string_view objectName, std::string_view methodName, const std::string& text);

}  // namespace platform::android
