// The Java side of an object: what a desktop stand-in creates (the device build puts a JNI reference here)
// and the base of the program's own interface proxies. Methods and fields live in tables that may be
// filled at any time; calls may come from any thread.
//
//   auto entry = std::make_shared<JavaInstance>("com.x.ConfigEntry");
//   entry->SetFieldValue("key", "VopaBannerInterval");
//   entry->AddMethod("size", []() { return 3; });
#pragma once

#include "platform/android/JavaMethod.h"
#include "platform/android/JavaValue.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::android {

class JavaInstance : public std::enable_shared_from_this<JavaInstance> {
 public:
  explicit JavaInstance(std::string className);
  virtual ~JavaInstance();
  JavaInstance(const JavaInstance&) = delete;
  JavaInstance& operator=(const JavaInstance&) = delete;

  const std::string& className() const { return className_; }

  // Method table. A typed handler's parameters are checked against the arguments (JavaMethod.h).
  template <class F>
  void AddMethod(const std::string& name, F&& handler) {
    SetMethod(name, BindJavaMethod(std::forward<F>(handler)));
  }
  void SetMethod(std::string name, JavaMethod method);
  bool HasMethod(std::string_view name) const;
  std::vector<std::string> MethodNames() const;

  // Field table: only fields given a value exist, as in a Java class's declared fields.
  void SetFieldValue(std::string name, JavaValue value);
  std::optional<JavaValue> FieldValue(std::string_view name) const;

  // What the bridge calls. Errors say what was missing; the caller adds nothing but the console line.
  virtual JavaResult CallMethod(std::string_view method, JavaArgs args);
  virtual JavaResult GetField(std::string_view field) const;
  virtual JavaResult SetField(std::string_view field, const JavaValue& value);

  // "Java object of class 'com.x.Y'" or, for proxies, "Java interface proxy 'com.x.Listener'".
  virtual std::string Describe() const;

 protected:
  // Runs the table's method; NoSuchMethod when the table has none of that name.
  JavaResult CallTableMethod(std::string_view method, JavaArgs args);

 private:
  std::string className_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const JavaMethod>, std::less<>> methods_;
  std::map<std::string, JavaValue, std::less<>> fields_;
};

// Runs a method and turns an exception thrown by it into an error result that names the member.
JavaResult InvokeGuarded(const JavaMethod& method, JavaArgs args, std::string_view what);

}  // namespace platform::android
