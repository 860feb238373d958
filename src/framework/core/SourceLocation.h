// The call site of a log line. std::source_location where the standard library has it; otherwise (older
// clang with this standard library, as the fuzzing build uses) the compiler's builtins, which give the
// function's plain name only, so categories are then just that name.
#pragma once

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace Norvel::FilteredLogger {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* function = __builtin_FUNCTION(),
                                          const char* file = __builtin_FILE(),
                                          int line = __builtin_LINE()) noexcept {
    SourceLocation s;
    s.function_ = function;
    s.file_ = file;
    s.line_ = static_cast<std::uint_least32_t>(line);
    return s;
  }
  constexpr SourceLocation() noexcept = default;
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return 0; }

 private:
  const char* function_ = "";
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
};
#endif

}  // namespace Norvel::FilteredLogger
