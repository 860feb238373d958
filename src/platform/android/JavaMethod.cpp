/*
 * Words the errors for arguments that do not fit a typed handler; InvokeGuarded later puts the
 * member's name in front.
 */
#include "platform/android/JavaMethod.h"

namespace platform::android::detail {

std::string ArgumentCountError(std::size_t expected, std::size_t got, const std::string& signature) {
  return "expects " + std::to_string(expected) + (expected == 1 ? " argument " : " arguments ") + signature +
         ", got " + std::to_string(got);
}

// Indexes count from 0 but the message counts from 1.
std::string ArgumentTypeError(std::size_t index, const std::string& expected, const JavaValue& got) {
  return "argument " + std::to_string(index + 1) + " must be " + expected + ", got " + got.Describe();
}

}  // namespace platform::android::detail
