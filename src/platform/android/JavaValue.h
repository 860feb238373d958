// Values that cross the Java bridge: arguments and results of Java calls, and the handle on a Java object.
// Java's own types are mirrored: null, boolean, int, long, float, double, String, an object reference and
// String[]. Conversions follow Java's widening rules (int -> long -> float -> double), nothing narrower.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform::android {

class JavaInstance;  // JavaInstance.h: the Java side of an object (a desktop stand-in or a program proxy)
class JavaValue;
class JavaResult;

using JavaStringArray = std::vector<std::string>;
using JavaArgs = std::span<const JavaValue>;

// A reference to a Java object (Java's AndroidJavaObject): null, or an instance with its class name.
// Copies share the object. Calls on it may be made from any thread.
class AndroidJavaObject {
 public:
  AndroidJavaObject() = default;  // Java null
  explicit AndroidJavaObject(std::shared_ptr<JavaInstance> instance) : instance_(std::move(instance)) {}
  // `new className(args...)`: runs the registered constructor. On failure the reference stays null and the
  // error is written to the console.
  template <class... A>
  explicit AndroidJavaObject(std::string_view className, A&&... args);

  bool IsNull() const { return instance_ == nullptr; }
  explicit operator bool() const { return instance_ != nullptr; }
  std::string className() const;  // "" for null
  const std::shared_ptr<JavaInstance>& instance() const { return instance_; }
  // The instance as its C++ type (stand-ins reading back objects they created); null when it is not one.
  template <class T>
  std::shared_ptr<T> As() const {
    return std::dynamic_pointer_cast<T>(instance_);
  }

  // Typed calls: a failed call or a result of another type writes the error to the console and gives R{}.
  template <class R = void, class... A>
  R Call(std::string_view method, A&&... args) const;
  template <class R>
  R Get(std::string_view field) const;
  template <class V>
  void Set(std::string_view field, V&& value) const;
  // The same call, with the error (also written to the console) kept in the result.
  template <class... A>
  JavaResult TryCall(std::string_view method, A&&... args) const;

  // Untyped entry points of the calls above.
  JavaResult CallMethod(std::string_view method, JavaArgs args) const;
  JavaResult GetField(std::string_view field) const;
  JavaResult SetField(std::string_view field, const JavaValue& value) const;

  friend bool operator==(const AndroidJavaObject& a, const AndroidJavaObject& b) {
    return a.instance_ == b.instance_;
  }

 private:
  static std::shared_ptr<JavaInstance> Construct(std::string_view className, JavaArgs args);
  std::shared_ptr<JavaInstance> instance_;
};
using JavaObject = AndroidJavaObject;

class JavaValue {
 public:
  using Variant = std::variant<std::nullptr_t, bool, std::int32_t, std::int64_t, float, double, std::string,
                               AndroidJavaObject, JavaStringArray>;

  JavaValue() : value_(nullptr) {}
  // From a C++ value: bool, integers (up to 32 bits -> int, 64 bits -> long), float, double, texts,
  // AndroidJavaObject, shared_ptr to a JavaInstance (a stand-in or a proxy), JavaStringArray, nullptr.
  // The requires-clause keeps copies and moves of JavaValue on their own constructors.
  // clang-format off
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, JavaValue>)
  JavaValue(T&& v)  // NOLINT(bugprone-forwarding-reference-overload)
      : value_(Convert(std::forward<T>(v))) {}
  // clang-format on

  bool IsNull() const;  // null, or an object reference that is null
  const Variant& variant() const { return value_; }
  // The value as T when Java would allow it (same type or a widening conversion; null reads as an empty
  // String, String[] or object); nullopt otherwise.
  template <class T>
  std::optional<T> As() const;
  std::string TypeName() const;  // Java's name: "int", "String", "String[]", "null", "com.x.Y"
  std::string Describe() const;  // type and value, shortened: "String \"abc\"", "int 3"

 private:
  template <class T>
  static Variant Convert(T&& v);
  Variant value_;
};

// Java's name of the C++ type a value is read as (for messages): "int", "String", ...
template <class T>
std::string JavaTypeName();

enum class JavaErrorKind {
  None,
  NoSuchClass,   // no stand-in registered under the class name
  NoSuchMethod,  // also a missing constructor
  NoSuchField,
  BadArguments,  // wrong count or types for the method's parameters
  Exception,     // the method failed (Java threw)
  NullObject     // a call on a null reference
};

// The outcome of one call: a value (null for void methods) or an error that names the class and member.
class JavaResult {
 public:
  JavaResult() = default;
  JavaResult(JavaValue value) : value_(std::move(value)) {}  // NOLINT: results are returned as plain values
  static JavaResult Error(JavaErrorKind kind, std::string message);
  static JavaResult Error(std::string message) { return Error(JavaErrorKind::Exception, std::move(message)); }

  bool ok() const { return kind_ == JavaErrorKind::None; }
  JavaErrorKind errorKind() const { return kind_; }
  const std::string& error() const { return error_; }
  const JavaValue& value() const { return value_; }
  template <class T>
  std::optional<T> As() const {
    if (!ok()) return std::nullopt;
    return value_.As<T>();
  }

 private:
  JavaValue value_;
  JavaErrorKind kind_ = JavaErrorKind::None;
  std::string error_;
};

namespace detail {
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

void ReportJavaError(std::string_view message);  // to the console, as an error line
template <class R>
R TakeResult(const JavaResult& result, std::string_view kind, std::string_view member,
             const AndroidJavaObject* object, std::string_view className);
std::string DescribeMember(std::string_view kind, std::string_view member, std::string_view className);
}  // namespace detail

// ---- templates ----

template <class T>
JavaValue::Variant JavaValue::Convert(T&& v) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, std::nullptr_t>) {
    return nullptr;
  } else if constexpr (std::is_same_v<D, bool>) {
    return v;
  } else if constexpr (std::is_integral_v<D>) {
    if constexpr (sizeof(D) <= 4)
      return static_cast<std::int32_t>(v);
    else
      return static_cast<std::int64_t>(v);
  } else if constexpr (std::is_same_v<D, float> || std::is_same_v<D, double>) {
    return v;
  } else if constexpr (std::is_same_v<D, std::string>) {
    return std::forward<T>(v);
  } else if constexpr (std::is_convertible_v<T, std::string_view>) {
    return std::string(std::string_view(v));
  } else if constexpr (std::is_same_v<D, AndroidJavaObject>) {
    return std::forward<T>(v);
  } else if constexpr (std::is_same_v<D, JavaStringArray>) {
    return std::forward<T>(v);
  } else if constexpr (detail::IsSharedPtr<D>::value &&
                       std::is_convertible_v<D, std::shared_ptr<JavaInstance>>) {
    return AndroidJavaObject(std::shared_ptr<JavaInstance>(v));
  } else {
    static_assert(sizeof(D) == 0, "this type cannot be passed across the Java bridge");
  }
}

template <class T>
std::optional<T> JavaValue::As() const {
  if constexpr (std::is_same_v<T, JavaValue>) {
    return *this;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (auto* b = std::get_if<bool>(&value_)) return *b;
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    if (auto* i = std::get_if<std::int32_t>(&value_)) return *i;
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (auto* i = std::get_if<std::int32_t>(&value_)) return *i;
    if (auto* l = std::get_if<std::int64_t>(&value_)) return *l;
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    if (auto* i = std::get_if<std::int32_t>(&value_)) return static_cast<T>(*i);
    if (auto* l = std::get_if<std::int64_t>(&value_)) return static_cast<T>(*l);
    if (auto* f = std::get_if<float>(&value_)) return static_cast<T>(*f);
    if constexpr (std::is_same_v<T, double>)
      if (auto* d = std::get_if<double>(&value_)) return *d;
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (auto* s = std::get_if<std::string>(&value_)) return *s;
    if (std::holds_alternative<std::nullptr_t>(value_)) return std::string();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, AndroidJavaObject>) {
    if (auto* o = std::get_if<AndroidJavaObject>(&value_)) return *o;
    if (std::holds_alternative<std::nullptr_t>(value_)) return AndroidJavaObject();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, JavaStringArray>) {
    if (auto* a = std::get_if<JavaStringArray>(&value_)) return *a;
    if (std::holds_alternative<std::nullptr_t>(value_)) return JavaStringArray();
    return std::nullopt;
  } else {
    static_assert(sizeof(T) == 0, "a Java value cannot be read as this type");
  }
}

template <class T>
std::string JavaTypeName() {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, bool>)
    return "boolean";
  else if constexpr (std::is_same_v<D, std::int32_t>)
    return "int";
  else if constexpr (std::is_same_v<D, std::int64_t>)
    return "long";
  else if constexpr (std::is_same_v<D, float>)
    return "float";
  else if constexpr (std::is_same_v<D, double>)
    return "double";
  else if constexpr (std::is_same_v<D, std::string>)
    return "String";
  else if constexpr (std::is_same_v<D, AndroidJavaObject>)
    return "Object";
  else if constexpr (std::is_same_v<D, JavaStringArray>)
    return "String[]";
  else if constexpr (std::is_same_v<D, JavaValue>)
    return "any";
  else
    return "void";
}

template <class R>
R detail::TakeResult(const JavaResult& result, std::string_view kind, std::string_view member,
                     const AndroidJavaObject* object, std::string_view className) {
  if constexpr (std::is_void_v<R>) {
    (void)result, (void)kind, (void)member, (void)object, (void)className;
  } else {
    if (!result.ok()) return R{};  // already reported by the call
    if (auto v = result.value().template As<R>()) return std::move(*v);
    ReportJavaError("Java bridge: " + DescribeMember(kind, member, object ? object->className() : className) +
                    " gave " + result.value().Describe() + " where " + JavaTypeName<R>() + " was expected");
    return R{};
  }
}

template <class... A>
AndroidJavaObject::AndroidJavaObject(std::string_view className, A&&... args) {
  const JavaValue values[sizeof...(A) + 1] = {JavaValue(std::forward<A>(args))..., JavaValue()};
  instance_ = Construct(className, JavaArgs(values, sizeof...(A)));
}

template <class R, class... A>
R AndroidJavaObject::Call(std::string_view method, A&&... args) const {
  const JavaValue values[sizeof...(A) + 1] = {JavaValue(std::forward<A>(args))..., JavaValue()};
  return detail::TakeResult<R>(CallMethod(method, JavaArgs(values, sizeof...(A))), "method", method, this,
                               {});
}

template <class... A>
JavaResult AndroidJavaObject::TryCall(std::string_view method, A&&... args) const {
  const JavaValue values[sizeof...(A) + 1] = {JavaValue(std::forward<A>(args))..., JavaValue()};
  return CallMethod(method, JavaArgs(values, sizeof...(A)));
}

template <class R>
R AndroidJavaObject::Get(std::string_view field) const {
  return detail::TakeResult<R>(GetField(field), "field", field, this, {});
}

template <class V>
void AndroidJavaObject::Set(std::string_view field, V&& value) const {
  SetField(field, JavaValue(std::forward<V>(value)));
}

}  // namespace platform::android
