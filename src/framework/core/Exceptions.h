// The framework's exception policy for argument and state errors of its classes: thrown when the
// "diagnostics" node's throwExceptions is on, otherwise written to the log as errors and the call returns.
//
//   if (index < 0) return Norvel::Exceptions::Raise(Norvel::ArgumentOutOfRangeException("index", "Must not be
//   negative"));
#pragma once

#include "framework/core/ConfigNode.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace Norvel {

class ArgumentException : public std::invalid_argument {
 public:
  ArgumentException(std::string_view paramName, std::string_view message);
  const std::string& paramName() const { return paramName_; }

 private:
  std::string paramName_;
};

class ArgumentNullException : public ArgumentException {
 public:
  explicit ArgumentNullException(std::string_view paramName,
                                 std::string_view message = "Value cannot be null.")
      : ArgumentException(paramName, message) {}
};

class ArgumentOutOfRangeException : public ArgumentException {
 public:
  ArgumentOutOfRangeException(std::string_view paramName, std::string_view message)
      : ArgumentException(paramName, message) {}
};

class InvalidOperationException : public std::logic_error {
 public:
  explicit InvalidOperationException(const std::string& message) : std::logic_error(message) {}
};

class Exceptions {
 public:
  static bool ThrowExceptions();
  static void SetThrowExceptions(bool value);  // the diagnostics node sets it when loaded or patched

  // Throws `e` when throwing is on, else logs its text as an error and returns.
  template <class E>
  static void Raise(const E& e) {
    if (ThrowExceptions()) throw e;
    LogError(e.what());
  }

 private:
  static void LogError(std::string_view text);
};

// "diagnostics": the framework's diagnostic switches.
class DiagnosticsConfigNode final : public ConfigNode {
 public:
  static constexpr std::string_view ConfigKey = "diagnostics";
  bool throwExceptions = false;
  void Describe(ConfigFields& f) override;
};

}  // namespace Norvel
