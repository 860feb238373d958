// The Java classes the desktop build provides: C++ stand-ins registered under their Java class names, with
// static methods, static fields and a constructor. Tests register their own to observe the calls.
//
//   JavaClassDef def;
//   def.Static("getInstance", [] { return AndroidJavaObject(std::make_shared<MyPlugin>()); })
//      .StaticField("callbackObjectName", "HuaweiAdsCallbacks")
//      .Constructor([](std::string name) { return std::make_shared<JavaInstance>(name); });
//   JavaClassRegistry::Register("com.x.Plugin", std::move(def));
// Thread-safe; handlers run outside the registry's lock, so they may call other classes.
#pragma once

#include "platform/android/JavaMethod.h"
#include "platform/android/JavaValue.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::android {

struct JavaClassDef {
  std::map<std::string, JavaMethod, std::less<>> staticMethods;
  std::map<std::string, JavaValue, std::less<>> staticFields;  // initial values; Get/SetStatic use them
  JavaMethod constructor;  // gives the new object; empty: the class cannot be created with `new`

  template <class F>
  JavaClassDef& Static(std::string name, F&& handler) {
    staticMethods[std::move(name)] = BindJavaMethod(std::forward<F>(handler));
    return *this;
  }
  JavaClassDef& StaticField(std::string name, JavaValue initial) {
    staticFields[std::move(name)] = std::move(initial);
    return *this;
  }
  template <class F>
  JavaClassDef& Constructor(F&& handler) {
    constructor = BindJavaMethod(std::forward<F>(handler));
    return *this;
  }
};

class JavaClassRegistry {
 public:
  // Replaces an earlier registration of the same name (its static fields start over).
  static void Register(std::string className, JavaClassDef def);
  static bool Unregister(std::string_view className);
  static bool IsRegistered(std::string_view className);
  static std::vector<std::string> RegisteredClasses();  // sorted

  // The bridge's entry points. Errors name the class and the member; they are not written anywhere here.
  static JavaResult CallStatic(std::string_view className, std::string_view method, JavaArgs args);
  static JavaResult GetStatic(std::string_view className, std::string_view field);
  static JavaResult SetStatic(std::string_view className, std::string_view field, const JavaValue& value);
  static JavaResult Construct(std::string_view className, JavaArgs args);

  struct Entry;

 private:
  friend class ScopedJavaClass;
  // Puts `entry` (null: none) under the name and gives back what was there.
  static std::shared_ptr<Entry> Exchange(const std::string& className, std::shared_ptr<Entry> entry);
  static std::shared_ptr<Entry> MakeEntry(std::string className, JavaClassDef def);
};

// Registers a class for a scope (tests) and puts back whatever was registered under the name before.
class ScopedJavaClass {
 public:
  ScopedJavaClass(std::string className, JavaClassDef def);
  ~ScopedJavaClass();
  ScopedJavaClass(const ScopedJavaClass&) = delete;
  ScopedJavaClass& operator=(const ScopedJavaClass&) = delete;

 private:
  std::string className_;
  std::shared_ptr<JavaClassRegistry::Entry> previous_;
};

}  // namespace platform::android
