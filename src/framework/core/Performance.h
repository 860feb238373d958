// Simple execution timing with log lines, for the main thread.
#pragma once

#include <string_view>

namespace Norvel::Diagnostics {

class Performance {
 public:
  static void StartExecution(std::string_view key);
  static void EndExecution(std::string_view key);
  static bool IsMeasured(std::string_view key);
};

}  // namespace Norvel::Diagnostics
