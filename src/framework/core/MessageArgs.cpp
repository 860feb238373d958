// Composite formatting of log lines ("{0}", "{1,8}", "{2:F2}") and the text of each argument kind.
#include "framework/core/MessageArgs.h"
#include "framework/core/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Norvel::FilteredLogger {
namespace {

using Norvel::Utility::AppendUtf8;

// Shortest round-trip text, laid out like the common runtime does: plain digits for exponents -5..14,
// otherwise "1.5E-07" / "1E+20".
void AppendShortestDouble(std::string& out, double v) {
  // NaN, infinities and zero leave early, so the code below can rely on a finite, nonzero value
  // whose scientific text contains an 'e'.
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-Infinity" : "Infinity";
    return;
  }
  if (v == 0) {
    out += std::signbit(v) ? "-0" : "0";
    return;
  }
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same double. Only
  // the digits and the exponent are kept, and the layout is rebuilt from them: 1234.5 arrives as
  // "1.2345e+03" and becomes digits "12345" with exponent 3.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  auto e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits += c;
  int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
  if (negative) out += '-';
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      out += "0.";
      // The point sits -exponent places left of the first digit, and one of those places is that
      // digit itself. For 0.00015 the digits are "15" and the exponent is -4, so three zeros
      // follow "0.".
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      // Exponent 3 means four integer digits: "12345" splits into "1234.5", while "12" is padded
      // to "1200".
      auto intDigits = static_cast<std::size_t>(exponent + 1);
      if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
      } else {
        out += digits.substr(0, intDigits);
        out += '.';
        out += digits.substr(intDigits);
      }
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += exp;
  }
}

void GroupThousands(std::string& digits) {
  // digits: optional '-', integer part, optional fraction
  std::size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  std::size_t end = digits.find('.');
  if (end == std::string::npos) end = digits.size();
  // Works from the right so that an insertion never shifts a position still to be visited.
  // "1234567.89" has end 7: commas go in at 4 and then at 1, giving "1,234,567.89". Counting from
  // start keeps "-123" from becoming "-,123".
  for (std::size_t i = end; i > start + 3; i -= 3) digits.insert(i - 3, 1, ',');
}

std::string Fixed(double v, int precision) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", precision, v);
  return buf;
}

// Standard numeric format strings; returns false for a format it does not know (the caller then writes
// the default text).
bool AppendNumber(std::string& out, FormatArg::Kind kind, std::int64_t i, std::uint64_t u, double d,
                  std::string_view argumentFormat) {
  // Each false return comes before anything is appended, so the caller can add the default text to
  // an untouched `out`.
  if (argumentFormat.empty()) return false;
  char f = argumentFormat[0];
  // -1 means no precision was given, and each format below then applies its own default.
  int precision = -1;
  if (argumentFormat.size() > 1) {
    int p = 0;
    auto r = std::from_chars(argumentFormat.data() + 1, argumentFormat.data() + argumentFormat.size(), p);
    // The rest of the format must be one whole number. The limit of 99 also keeps the fixed
    // buffers large enough: the longest "%.99f" text has a sign, 309 integer digits, a point and
    // 99 decimals, 410 characters in all.
    if (r.ec != std::errc() || r.ptr != argumentFormat.data() + argumentFormat.size() || p > 99) return false;
    precision = p;
  }
  bool isInteger = kind != FormatArg::Kind::Double;
  double asDouble = kind == FormatArg::Kind::Int    ? static_cast<double>(i)
                    : kind == FormatArg::Kind::UInt ? static_cast<double>(u)
                                                    : d;
  switch (f) {
    case 'D':
    case 'd': {
      if (!isInteger) return false;
      bool negative = kind == FormatArg::Kind::Int && i < 0;
      // Negating as unsigned also works for the smallest 64-bit value, whose magnitude does not
      // fit a signed integer.
      std::uint64_t magnitude = kind == FormatArg::Kind::Int ? (negative ? 0 - static_cast<std::uint64_t>(i)
                                                                         : static_cast<std::uint64_t>(i))
                                                             : u;
      std::string digits = std::to_string(magnitude);
      if (precision > 0 && digits.size() < static_cast<std::size_t>(precision))
        digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
      // The sign goes on after the padding, so it does not count towards the precision: -42 with
      // "D5" gives "-00042".
      if (negative) out += '-';
      out += digits;
      return true;
    }
    case 'X':
    case 'x': {
      if (!isInteger) return false;
      std::uint64_t bits = kind == FormatArg::Kind::Int ? static_cast<std::uint64_t>(i) : u;
      char buf[32];
      std::snprintf(buf, sizeof buf, f == 'X' ? "%llX" : "%llx", static_cast<unsigned long long>(bits));
      std::string digits = buf;
      if (precision > 0 && digits.size() < static_cast<std::size_t>(precision))
        digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
      out += digits;
      return true;
    }
    case 'F':
    case 'f':
      out += Fixed(asDouble, precision < 0 ? 2 : precision);
      return true;
    case 'N':
    case 'n': {
      std::string s = Fixed(asDouble, precision < 0 ? 2 : precision);
      GroupThousands(s);
      out += s;
      return true;
    }
    case 'P':
    case 'p': {
      std::string s = Fixed(asDouble * 100.0, precision < 0 ? 2 : precision);
      GroupThousands(s);
      out += s;
      out += " %";
      return true;
    }
    case 'E':
    case 'e': {
      char buf[512];
      std::snprintf(buf, sizeof buf, "%.*e", precision < 0 ? 6 : precision, asDouble);
      // The runtime writes at least three exponent digits: 1.234560E+003.
      std::string s = buf;
      auto e = s.find('e');
      std::string mantissa = s.substr(0, e);
      char sign = s[e + 1];
      std::string expDigits = s.substr(e + 2);
      while (expDigits.size() < 3) expDigits.insert(0, 1, '0');
      out += mantissa;
      out += f == 'E' ? 'E' : 'e';
      out += sign;
      out += expDigits;
      return true;
    }
    case 'G':
    case 'g':
      if (precision <= 0) return false;
      {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.*G", precision, asDouble);
        out += buf;
      }
      return true;
    default:
      return false;
  }
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" takes one
// column of alignment, not two.
std::size_t CodePointCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// `kind_` decides which member of the union may be read. The format affects numbers only; the
// other kinds ignore it, and Null adds nothing. Custom calls back into the caller's object, which
// must still be alive here.
void FormatArg::AppendTo(std::string& out, std::string_view argumentFormat) const {
  switch (kind_) {
    case Kind::Null:
      return;
    case Kind::Bool:
      out += value_.i ? "True" : "False";
      return;
    case Kind::Char:
      AppendUtf8(out, static_cast<char32_t>(value_.u));
      return;
    case Kind::Int:
      if (!AppendNumber(out, kind_, value_.i, 0, 0, argumentFormat)) out += std::to_string(value_.i);
      return;
    case Kind::UInt:
      if (!AppendNumber(out, kind_, 0, value_.u, 0, argumentFormat)) out += std::to_string(value_.u);
      return;
    case Kind::Double:
      if (!AppendNumber(out, kind_, 0, 0, value_.d, argumentFormat)) AppendShortestDouble(out, value_.d);
      return;
    case Kind::Text:
      out += value_.text;
      return;
    case Kind::Custom:
      out += value_.custom.toString(value_.custom.object);
      return;
  }
}

// Appends to `out` without clearing it. On false, `out` may already hold the part formatted before
// the error, so the caller has to discard it.
bool TryFormatComposite(std::string_view format, std::span<const FormatArg> args, std::string& out) {
  out.reserve(out.size() + format.size() + 16 * args.size());
  std::size_t i = 0;
  const std::size_t n = format.size();
  while (i < n) {
    char c = format[i];
    if (c == '}') {
      if (i + 1 < n && format[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      return false;  // a lone closing brace
    }
    if (c != '{') {
      // Copies the literal run up to the next brace in one go. The current character is not a
      // brace, so the run is never empty and the loop always advances.
      std::size_t next = format.find_first_of("{}", i);
      if (next == std::string_view::npos) next = n;
      out.append(format.substr(i, next - i));
      i = next;
      continue;
    }
    // Doubled braces are taken in pairs from the left, so "{{{0}}}" with the argument 5 gives
    // "{5}".
    if (i + 1 < n && format[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    // An item: {index[,alignment][:format]}
    ++i;
    std::size_t index = 0;
    bool anyDigit = false;
    while (i < n && format[i] >= '0' && format[i] <= '9') {
      index = index * 10 + static_cast<std::size_t>(format[i] - '0');
      // Checked at each digit, so a long run of digits fails before the index can overflow.
      if (index > 1000000) return false;
      anyDigit = true;
      ++i;
    }
    if (!anyDigit) return false;
    while (i < n && format[i] == ' ') ++i;
    long alignment = 0;
    if (i < n && format[i] == ',') {
      ++i;
      while (i < n && format[i] == ' ') ++i;
      bool negative = false;
      if (i < n && format[i] == '-') {
        negative = true;
        ++i;
      }
      bool alignDigits = false;
      while (i < n && format[i] >= '0' && format[i] <= '9') {
        alignment = alignment * 10 + (format[i] - '0');
        // Stops overflow in the same way and also bounds how much padding one item can add.
        if (alignment > 100000) return false;
        alignDigits = true;
        ++i;
      }
      if (!alignDigits) return false;
      if (negative) alignment = -alignment;
      while (i < n && format[i] == ' ') ++i;
    }
    std::string_view argumentFormat;
    if (i < n && format[i] == ':') {
      std::size_t start = ++i;
      // The first '}' ends the item, so a format part cannot contain a brace, not even a doubled
      // one.
      while (i < n && format[i] != '}') {
        if (format[i] == '{') return false;
        ++i;
      }
      argumentFormat = format.substr(start, i - start);
    }
    if (i >= n || format[i] != '}') return false;
    ++i;
    if (index >= args.size()) return false;
    // Without alignment the text goes straight into `out`; otherwise it is built separately
    // because its length must be known before the padding.
    if (alignment == 0) {
      args[index].AppendTo(out, argumentFormat);
      continue;
    }
    std::string text;
    args[index].AppendTo(text, argumentFormat);
    std::size_t width = static_cast<std::size_t>(alignment < 0 ? -alignment : alignment);
    std::size_t length = CodePointCount(text);
    // A positive alignment pads on the left and a negative one on the right: "abc" with 6 gets
    // three spaces before it, with -6 three after. Longer text is never cut.
    if (length < width && alignment > 0) out.append(width - length, ' ');
    out += text;
    if (length < width && alignment < 0) out.append(width - length, ' ');
  }
  return true;
}

// Works on its own string, so a failure halfway through leaves no partial text in the result.
std::string FormatComposite(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  if (!TryFormatComposite(format, args, out)) return std::string(format);
  return out;
}

// Each array holds exactly argsCount arguments, so "{1}" with one argument counts as missing and
// the raw format comes back, rather than an unset argument printing as nothing. A count that
// matches no case also returns the raw format.
std::string MessageArgs::GetMessage() const {
  switch (argsCount) {
    case 0:
      return std::string(format);
    case 1: {
      const FormatArg a[] = {arg1};
      return FormatComposite(format, a);
    }
    case 2: {
      const FormatArg a[] = {arg1, arg2};
      return FormatComposite(format, a);
    }
    case 3: {
      const FormatArg a[] = {arg1, arg2, arg3};
      return FormatComposite(format, a);
    }
    case kParametersArray:
      return FormatComposite(format, parameters);
    default:
      return std::string(format);
  }
}

}  // namespace Norvel::FilteredLogger
