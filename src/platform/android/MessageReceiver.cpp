/*
 * Routes a text message to handlers found by object name and method name. SendMessage only queues
 * the message; the queued call runs DeliverMessage on the main thread, which searches the loaded
 * roots for a target and offers the text to the target's receivers. Each receiver looks the method
 * up in its own handler map, which has no lock.
 */
#include "platform/android/MessageReceiver.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Task.h"

#include <cassert>

namespace platform::android {

void MessageReceiver::RegisterMessage(std::string method, Handler handler) {
  // Registering a name again replaces its earlier handler.
  handlers_[std::move(method)] = std::move(handler);
}

void MessageReceiver::UnregisterMessage(std::string_view method) {
  if (auto it = handlers_.find(method); it != handlers_.end()) handlers_.erase(it);
}

bool MessageReceiver::HasMessage(std::string_view method) const {
  return handlers_.find(method) != handlers_.end();
}

bool MessageReceiver::ReceiveMessage(std::string_view method, const std::string& text) {
  auto it = handlers_.find(method);
  if (it == handlers_.end()) return false;
  Handler handler = it->second;  // the handler may unregister itself
  handler(text);
  return true;
}

namespace {

bool HasReceiver(const engine::GameObject& object) {
  // The cast goes sideways, from the component base to the receiver mixed in beside it, so it
  // needs the runtime type.
  for (const auto& c : object.components())
    if (dynamic_cast<MessageReceiver*>(c.get())) return true;
  return false;
}

engine::GameObject* FindReceiverObject(engine::GameObject& object, std::string_view name) {
  // An inactive object hides its whole subtree, active children included.
  if (!object.activeSelf()) return nullptr;
  // A name match without a receiver does not end the search: its children and later siblings are
  // still tried.
  if (object.name() == name && HasReceiver(object)) return &object;
  for (engine::Transform* child : object.transform().children())
    if (auto* found = FindReceiverObject(child->gameObject(), name)) return found;
  return nullptr;
}

}  // namespace

bool DeliverMessage(std::string_view objectName, std::string_view methodName, const std::string& text) {
  assert(engine::MainThreadQueue::IsMainThread() && "messages are delivered on the main thread; use SendMessage");
  engine::GameObject* target = nullptr;
  engine::Scene::ForEachLoadedRoot([&](engine::GameObject& root) {
    // The first match wins; later roots are still visited but no longer searched.
    if (!target) target = FindReceiverObject(root, objectName);
  });
  const std::string method(methodName), object(objectName);
  std::string what = "'" + method + "' for '" + object + "'";
  if (!target) {
    engine::Console::Error("SendMessage: message " + what +
                           " dropped: no active object of that name has a message receiver");
    return false;
  }
  // Receivers may destroy components while handling; take the list first, and check each is still there.
  std::vector<engine::WeakRef<engine::Component>> receivers;
  for (const auto& c : target->components())
    if (dynamic_cast<MessageReceiver*>(c.get())) receivers.emplace_back(c.get());
  bool taken = false;
  for (auto& ref : receivers) {
    // The call stands left of || so that a receiver is still called after an earlier one took the
    // message.
    if (auto* c = ref.Get())
      taken = dynamic_cast<MessageReceiver*>(c)->ReceiveMessage(methodName, text) || taken;
  }
  if (!taken)
    engine::Console::Error("SendMessage: message " + what +
                           " dropped: the object's receivers have no method '" + std::string(methodName) +
                           "'");
  return taken;
}

void SendMessage(std::string objectName, std::string methodName, std::string text) {
  // The closure owns the strings, so they outlive the caller; the delivery result is dropped,
  // leaving the console as the only sign of failure.
  engine::MainThreadQueue::Post([objectName = std::move(objectName), methodName = std::move(methodName),
                                 text = std::move(text)] { DeliverMessage(objectName, methodName, text); });
}

}  // namespace platform::android
