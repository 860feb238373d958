// A Java class by name, for its static methods and fields:
//   AndroidJavaClass locale("java.util.Locale");
//   JavaObject loc = locale.CallStatic<JavaObject>("getDefault");
//   std::string country = loc.Call<std::string>("getCountry");
// On the desktop the class is the stand-in registered under its name (JavaClassRegistry). A class or
// member nobody registered gives an error result, written to the console; typed calls then give R{}.
#pragma once

#include "platform/android/JavaValue.h"

#include <string>
#include <string_view>

namespace platform::android {

class AndroidJavaClass {
 public:
  explicit AndroidJavaClass(std::string className) : className_(std::move(className)) {}
  const std::string& className() const { return className_; }
  bool IsAvailable() const;  // a stand-in is registered under the name

  template <class R = void, class... A>
  R CallStatic(std::string_view method, A&&... args) const {
    const JavaValue values[sizeof...(A) + 1] = {JavaValue(std::forward<A>(args))..., JavaValue()};
    return detail::TakeResult<R>(CallStaticMethod(method, JavaArgs(values, sizeof...(A))), "static method",
                                 method, nullptr, className_);
  }
  template <class... A>
  JavaResult TryCallStatic(std::string_view method, A&&... args) const {
    const JavaValue values[sizeof...(A) + 1] = {JavaValue(std::forward<A>(args))..., JavaValue()};
    return CallStaticMethod(method, JavaArgs(values, sizeof...(A)));
  }
  template <class R>
  R GetStatic(std::string_view field) const {
    return detail::TakeResult<R>(GetStaticField(field), "static field", field, nullptr, className_);
  }
  template <class V>
  void SetStatic(std::string_view field, V&& value) const {
    SetStaticField(field, JavaValue(std::forward<V>(value)));
  }

  // Untyped entry points; failures are written to the console and kept in the result.
  JavaResult CallStaticMethod(std::string_view method, JavaArgs args) const;
  JavaResult GetStaticField(std::string_view field) const;
  JavaResult SetStaticField(std::string_view field, const JavaValue& value) const;

 private:
  std::string className_;
};

}  // namespace platform::android
