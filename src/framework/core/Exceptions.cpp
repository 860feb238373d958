/*
 * Keeps the process-wide switch that Raise reads to choose between throwing and logging, and
 * builds the message text of argument exceptions.
 */
#include "framework/core/Exceptions.h"

#include "framework/core/ConfigFields.h"
#include "framework/core/Log.h"

#include <atomic>

namespace Norvel {
namespace {
// Relaxed order is enough: the flag publishes no other data.
std::atomic<bool> gThrow{false};

// "index" and "Must not be negative" give "Must not be negative (Parameter 'index')"; an empty
// name adds nothing.
std::string WithParameter(std::string_view paramName, std::string_view message) {
  std::string text(message);
  if (!paramName.empty()) text += " (Parameter '" + std::string(paramName) + "')";
  return text;
}
}  // namespace

ArgumentException::ArgumentException(std::string_view paramName, std::string_view message)
    : std::invalid_argument(WithParameter(paramName, message)), paramName_(paramName) {}

bool Exceptions::ThrowExceptions() { return gThrow.load(std::memory_order_relaxed); }
void Exceptions::SetThrowExceptions(bool value) { gThrow.store(value, std::memory_order_relaxed); }
void Exceptions::LogError(std::string_view text) { Log::Error(text); }

void DiagnosticsConfigNode::Describe(ConfigFields& f) { f.Field("throwExceptions", throwExceptions); }

}  // namespace Norvel
