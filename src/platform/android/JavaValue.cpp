/*
 * Turns Java bridge values into text for error messages and runs calls, field reads and field
 * writes on object handles. The header's templates pack their arguments into JavaValue objects and
 * come here; the handle forwards to its JavaInstance, or builds a NullObject error when it has
 * none. A failed result is written to the console here, once, and then handed back. The typed
 * templates therefore return a default value for a failed call without reporting it again.
 */
#include "platform/android/JavaValue.h"

#include "engine/core/Console.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/android/JavaInstance.h"

namespace platform::android {

namespace {
// Texts crossing the bridge carry personal data (advertising identifiers, user ids): error messages give
// their length, never their content.
std::string DescribeText(const std::string& s) {
  // A three-letter text gives "of 3 characters" and an empty one "of 0 characters"; only size 1
  // takes the singular.
  return "of " + std::to_string(s.size()) + (s.size() == 1 ? " character" : " characters");
}
}  // namespace

// Lets the templates in the header report errors without including the engine's console there.
void detail::ReportJavaError(std::string_view message) { engine::Console::Error(message); }

// With "method", "show" and "com.x.Y" this gives "method 'show' of class 'com.x.Y'". An empty
// class name, which is what a null handle returns, prints as "(null)".
std::string detail::DescribeMember(std::string_view kind, std::string_view member,
                                   std::string_view className) {
  std::string s(kind);
  s += " '";
  s += member;
  s += "' of class '";
  s += className.empty() ? std::string_view("(null)") : className;
  s += "'";
  return s;
}

// Null has two forms: the nullptr alternative and an object handle without an instance. An empty
// String or String[] is not null.
bool JavaValue::IsNull() const {
  if (std::holds_alternative<std::nullptr_t>(value_)) return true;
  if (auto* o = std::get_if<AndroidJavaObject>(&value_)) return o->IsNull();
  return false;
}

// Each alternative of Variant needs its own overload, here and in Describe.
std::string JavaValue::TypeName() const {
  struct Visitor {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool) const { return "boolean"; }
    std::string operator()(std::int32_t) const { return "int"; }
    std::string operator()(std::int64_t) const { return "long"; }
    std::string operator()(float) const { return "float"; }
    std::string operator()(double) const { return "double"; }
    std::string operator()(const std::string&) const { return "String"; }
    // Gives the object's actual class, whereas JavaTypeName can only say "Object" for the type
    // that was asked for.
    std::string operator()(const AndroidJavaObject& o) const { return o.IsNull() ? "null" : o.className(); }
    std::string operator()(const JavaStringArray&) const { return "String[]"; }
  };
  return std::visit(Visitor{}, value_);
}

std::string JavaValue::Describe() const {
  struct Visitor {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool b) const { return b ? "boolean true" : "boolean false"; }
    std::string operator()(std::int32_t i) const { return "int " + std::to_string(i); }
    std::string operator()(std::int64_t l) const { return "long " + std::to_string(l); }
    std::string operator()(float f) const { return "float " + std::to_string(f); }
    std::string operator()(double d) const { return "double " + std::to_string(d); }
    // Goes through DescribeText so that the text itself stays out of the message.
    std::string operator()(const std::string& s) const { return "String " + DescribeText(s); }
    std::string operator()(const AndroidJavaObject& o) const {
      return o.IsNull() ? "null" : "object of class '" + o.className() + "'";
    }
    // Gives the element count alone: three ids print as "String[3]".
    std::string operator()(const JavaStringArray& a) const {
      return "String[" + std::to_string(a.size()) + "]";
    }
  };
  return std::visit(Visitor{}, value_);
}

JavaResult JavaResult::Error(JavaErrorKind kind, std::string message) {
  JavaResult r;
  // An error built with kind None would pass ok(), so it is turned into Exception.
  r.kind_ = kind == JavaErrorKind::None ? JavaErrorKind::Exception : kind;
  r.error_ = std::move(message);
  return r;
}

std::string AndroidJavaObject::className() const {
  return instance_ ? instance_->className() : std::string();
}

// Runs inside the public constructor, so a failure can only show as a null reference plus the
// console line.
std::shared_ptr<JavaInstance> AndroidJavaObject::Construct(std::string_view className, JavaArgs args) {
  JavaResult r = JavaClassRegistry::Construct(className, args);
  if (!r.ok()) {
    detail::ReportJavaError("Java bridge: " + r.error());
    return nullptr;
  }
  // A null result, or one that is not an object, becomes an empty handle and so a null pointer.
  // The pointer is copied into the return value before the temporary handle is destroyed.
  return r.value().As<AndroidJavaObject>().value_or(AndroidJavaObject()).instance();
}

JavaResult AndroidJavaObject::CallMethod(std::string_view method, JavaArgs args) const {
  JavaResult r = instance_
                     ? instance_->CallMethod(method, args)
                     : JavaResult::Error(JavaErrorKind::NullObject,
                                         "method '" + std::string(method) + "' called on a null Java object");
  // Call<void> discards the result, so this line is the only trace of its failure.
  if (!r.ok()) detail::ReportJavaError("Java bridge: " + r.error());
  return r;
}

JavaResult AndroidJavaObject::GetField(std::string_view field) const {
  JavaResult r = instance_
                     ? instance_->GetField(field)
                     : JavaResult::Error(JavaErrorKind::NullObject,
                                         "field '" + std::string(field) + "' read from a null Java object");
  if (!r.ok()) detail::ReportJavaError("Java bridge: " + r.error());
  return r;
}

// Const because the write changes the Java object, not this handle. Set ignores the returned
// result, which makes the report below necessary.
JavaResult AndroidJavaObject::SetField(std::string_view field, const JavaValue& value) const {
  JavaResult r = instance_ ? instance_->SetField(field, value)
                           : JavaResult::Error(JavaErrorKind::NullObject, "field '" + std::string(field) +
                                                                              "' set on a null Java object");
  if (!r.ok()) detail::ReportJavaError("Java bridge: " + r.error());
  return r;
}

}  // namespace platform::android
