// A Java interface implemented by the program (the listener objects handed to Java code). Java calls its
// methods on the thread Java runs on: a proxy that touches engine state hands over to the main thread itself
// (engine::MainThreadQueue). Java's Object methods (toString, hashCode, equals) answer unless overridden.
//
//   class Listener : public AndroidJavaProxy {
//    public:
//     Listener() : AndroidJavaProxy("com.x.KovelProxyListener") {
//       AddMethod("onStatus", [this](std::string id, bool limited) { ... });
//     }
//   };
//   cls.CallStatic("setListener", std::make_shared<Listener>());
#pragma once

#include "platform/android/JavaInstance.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::android {

class AndroidJavaProxy : public JavaInstance {
 public:
  explicit AndroidJavaProxy(std::string interfaceName);
  const std::string& interfaceName() const { return className(); }

  JavaResult CallMethod(std::string_view method, JavaArgs args) final;
  std::string Describe() const override;

 protected:
  // Handles one call from Java. The default runs the method table (AddMethod); return
  // JavaResult::Error(JavaErrorKind::NoSuchMethod, ...) for a method the proxy does not implement.
  virtual JavaResult Invoke(std::string_view method, JavaArgs args);
};

// A proxy whose every call goes to one handler (method name and arguments).
using JavaProxyHandler = std::function<JavaResult(std::string_view method, JavaArgs args)>;
std::shared_ptr<AndroidJavaProxy> MakeJavaProxy(std::string interfaceName, JavaProxyHandler handler);

}  // namespace platform::android
