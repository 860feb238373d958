/*
 * Answers calls that Java makes on an interface the program implements. CallMethod is the fixed
 * entry point: it runs the overridable Invoke, turns exceptions into error results, and falls back
 * to Java's Object methods. A proxy built from a single handler replaces only Invoke, so it shares
 * that path.
 */
#include "platform/android/AndroidJavaProxy.h"

#include <functional>

namespace platform::android {

AndroidJavaProxy::AndroidJavaProxy(std::string interfaceName) : JavaInstance(std::move(interfaceName)) {}

std::string AndroidJavaProxy::Describe() const { return "Java interface proxy '" + className() + "'"; }

JavaResult AndroidJavaProxy::Invoke(std::string_view method, JavaArgs args) {
  return CallTableMethod(method, args);
}

JavaResult AndroidJavaProxy::CallMethod(std::string_view method, JavaArgs args) {
  JavaResult r;
  try {
    r = Invoke(method, args);
  } catch (const std::exception& e) {
    return JavaResult::Error(JavaErrorKind::Exception,
                             Describe() + ", method '" + std::string(method) + "' threw: " + e.what());
  }
  // Only NoSuchMethod goes on to the Object methods, so a proxy can override toString and the
  // others, and its other errors are kept as they are.
  if (r.errorKind() != JavaErrorKind::NoSuchMethod) return r;
  // Java's Object methods, as every proxy object has them.
  if (method == "toString" && args.empty()) return JavaValue(className() + "@proxy");
  if (method == "hashCode" && args.empty())
    return JavaValue(static_cast<std::int32_t>(std::hash<const void*>()(this)));
  // Equality is identity: true only when the argument wraps this very instance.
  if (method == "equals" && args.size() == 1) {
    auto other = args[0].As<AndroidJavaObject>();
    return JavaValue(other && other->instance().get() == this);
  }
  return r;
}

namespace {
class HandlerProxy final : public AndroidJavaProxy {
 public:
  HandlerProxy(std::string interfaceName, JavaProxyHandler handler)
      : AndroidJavaProxy(std::move(interfaceName)), handler_(std::move(handler)) {}

 protected:
  JavaResult Invoke(std::string_view method, JavaArgs args) override {
    // An empty handler leaves the proxy working from its method table.
    if (!handler_) return CallTableMethod(method, args);
    const JavaMethod call = [&](JavaArgs a) { return handler_(method, a); };
    // InvokeGuarded keeps the error kind, so a handler that returns NoSuchMethod still gets the
    // Object methods from CallMethod.
    return InvokeGuarded(call, args, Describe() + ", method '" + std::string(method) + "'");
  }

 private:
  JavaProxyHandler handler_;
};
}  // namespace

std::shared_ptr<AndroidJavaProxy> MakeJavaProxy(std::string interfaceName, JavaProxyHandler handler) {
  return std::make_shared<HandlerProxy>(std::move(interfaceName), std::move(handler));
}

}  // namespace platform::android
