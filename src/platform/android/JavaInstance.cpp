/*
 * Holds an object's methods and fields in two tables behind one mutex. A call copies the method's
 * shared pointer under the lock, releases the lock and runs the method through InvokeGuarded,
 * which turns failures into error results. Fields are copied in and out under the same lock.
 */
#include "platform/android/JavaInstance.h"

#include <exception>

namespace platform::android {

JavaInstance::JavaInstance(std::string className) : className_(std::move(className)) {}
JavaInstance::~JavaInstance() = default;

// Replaces a method of the same name. A call already running holds its own pointer to the old one
// and finishes on it.
void JavaInstance::SetMethod(std::string name, JavaMethod method) {
  auto shared = std::make_shared<const JavaMethod>(std::move(method));
  std::lock_guard lock(mutex_);
  methods_[std::move(name)] = std::move(shared);
}

bool JavaInstance::HasMethod(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return methods_.find(name) != methods_.end();
}

std::vector<std::string> JavaInstance::MethodNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, m] : methods_) names.push_back(name);
  return names;
}

// Creates the field or overwrites it, unlike SetField, which accepts only existing names.
void JavaInstance::SetFieldValue(std::string name, JavaValue value) {
  std::lock_guard lock(mutex_);
  fields_[std::move(name)] = std::move(value);
}

// Gives a copy, so the caller can use it without the lock; nullopt means no such field, which
// differs from a field holding a null value.
std::optional<JavaValue> JavaInstance::FieldValue(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = fields_.find(name);
  if (it == fields_.end()) return std::nullopt;
  return it->second;
}

std::string JavaInstance::Describe() const { return "Java object of class '" + className_ + "'"; }

JavaResult JavaInstance::CallTableMethod(std::string_view method, JavaArgs args) {
  std::shared_ptr<const JavaMethod> fn;
  {
    std::lock_guard lock(mutex_);
    auto it = methods_.find(method);
    if (it != methods_.end()) fn = it->second;
  }
  if (!fn)
    return JavaResult::Error(JavaErrorKind::NoSuchMethod,
                             Describe() + " has no method '" + std::string(method) + "'");
  // The lock is not held here: a method may call back into this object or into another one.
  return InvokeGuarded(*fn, args, Describe() + ", method '" + std::string(method) + "'");
}

JavaResult JavaInstance::CallMethod(std::string_view method, JavaArgs args) {
  return CallTableMethod(method, args);
}

JavaResult JavaInstance::GetField(std::string_view field) const {
  if (auto v = FieldValue(field)) return *v;
  return JavaResult::Error(JavaErrorKind::NoSuchField,
                           Describe() + " has no field '" + std::string(field) + "'");
}

// Describe runs with the lock held here, so an override must not call anything that locks this
// object again.
JavaResult JavaInstance::SetField(std::string_view field, const JavaValue& value) {
  std::lock_guard lock(mutex_);
  auto it = fields_.find(field);
  if (it == fields_.end())
    return JavaResult::Error(JavaErrorKind::NoSuchField,
                             Describe() + " has no field '" + std::string(field) + "'");
  it->second = value;
  return JavaResult();
}

// An error keeps its kind and gains the member's name in front, as in "Java object of class
// 'com.x.Y', method 'size': expects 0 arguments (), got 1". An empty method throws
// std::bad_function_call when called, so it also ends as an Exception error.
JavaResult InvokeGuarded(const JavaMethod& method, JavaArgs args, std::string_view what) {
  try {
    JavaResult r = method(args);
    if (!r.ok()) return JavaResult::Error(r.errorKind(), std::string(what) + ": " + r.error());
    return r;
  } catch (const std::exception& e) {
    return JavaResult::Error(JavaErrorKind::Exception, std::string(what) + " threw: " + e.what());
  } catch (...) {
    return JavaResult::Error(JavaErrorKind::Exception, std::string(what) + " threw an unknown exception");
  }
}

}  // namespace platform::android
