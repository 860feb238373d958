// Deferred composite formatting for log lines: the arguments are captured without building any text,
// and the text ("{0} of {1}") is produced only for the outputs that accept the line.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace Norvel::FilteredLogger {

// One argument of a formatted line, held by value or by reference to the caller's text. It lives only
// for the duration of the log call.
class FormatArg {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Double, Char, Text, Custom };

  FormatArg() = default;
  FormatArg(std::nullptr_t) {}
  FormatArg(bool v) : kind_(Kind::Bool) { value_.i = v ? 1 : 0; }
  FormatArg(char c) : kind_(Kind::Char) { value_.u = static_cast<unsigned char>(c); }
  FormatArg(char32_t c) : kind_(Kind::Char) { value_.u = c; }
  template <std::signed_integral T>
  requires(!std::same_as<T, char>) FormatArg(T v) : kind_(Kind::Int) { value_.i = v; }
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char32_t>) FormatArg(T v) : kind_(Kind::UInt) {
    value_.u = v;
  }
  template <std::floating_point T>
  FormatArg(T v) : kind_(Kind::Double) {
    value_.d = static_cast<double>(v);
  }
  template <class E>
  requires std::is_enum_v<E> FormatArg(E v) : FormatArg(static_cast<std::underlying_type_t<E>>(v)) {}
  FormatArg(const char* text) : kind_(text ? Kind::Text : Kind::Null) {
    if (text) value_.text = std::string_view(text);
  }
  FormatArg(std::string_view text) : kind_(Kind::Text) { value_.text = text; }
  FormatArg(const std::string& text) : kind_(Kind::Text) { value_.text = text; }
  // Any type with `std::string ToString() const`.
  template <class T>
  requires requires(const T& t) {
    { t.ToString() } -> std::convertible_to<std::string>;
  }
  FormatArg(const T& object) : kind_(Kind::Custom) {
    value_.custom.object = &object;
    value_.custom.toString = [](const void* o) -> std::string {
      return static_cast<const T*>(o)->ToString();
    };
  }

  Kind kind() const { return kind_; }
  // Appends the argument's text; `argumentFormat` is the part after ':' in "{0:F2}" (empty for none).
  void AppendTo(std::string& out, std::string_view argumentFormat = {}) const;
  std::string ToString() const {
    std::string s;
    AppendTo(s);
    return s;
  }

 private:
  struct Custom {
    const void* object;
    std::string (*toString)(const void*);
  };
  union Value {
    std::int64_t i;
    std::uint64_t u;
    double d;
    std::string_view text;
    Custom custom;
    Value() : i(0) {}
  };
  Kind kind_ = Kind::Null;
  Value value_;
};

// A format and up to three arguments inline, or a longer argument list.
struct MessageArgs {
  static constexpr std::int16_t kParametersArray = 32767;  // argsCount when `parameters` holds the arguments

  std::string_view format;
  FormatArg arg1, arg2, arg3;
  std::int16_t argsCount = 0;
  std::span<const FormatArg> parameters;

  // argsCount 0 returns the format unchanged (braces included); otherwise composite formatting.
  std::string GetMessage() const;
};

// Composite formatting: "{index[,alignment][:format]}" items replaced by the arguments, "{{" and "}}" for
// literal braces. Numeric format strings D, X, F, N, E, P and G (with a precision) are understood. A format
// that is malformed or names a missing argument is returned unchanged: a log line never throws.
std::string FormatComposite(std::string_view format, std::span<const FormatArg> args);
bool TryFormatComposite(std::string_view format, std::span<const FormatArg> args, std::string& out);

}  // namespace Norvel::FilteredLogger
