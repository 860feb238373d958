// Small value types shared by the log front, the logger and its outputs.
#pragma once

#include "engine/core/Handle.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include "framework/core/SourceLocation.h"

namespace Norvel::FilteredLogger {

// The object a line is about (an engine object or component); the engine console links the line to it.
// A plain integer never converts to a context, so Info("x", 0) means priority 0.
struct LogContext {
  engine::Handle handle;

  LogContext() = default;
  LogContext(engine::Handle h) : handle(h) {}
  LogContext(const engine::HandleTarget* target) : handle(target ? target->GetHandle() : engine::Handle{}) {}
  LogContext(const engine::HandleTarget& target) : handle(target.GetHandle()) {}
  bool IsNull() const { return handle.IsNull(); }
};

// A message text plus the call site it was written at. The call site gives the line's category
// (namespace, type and function), which the logger works out only when some filter has category rules.
struct LogMessage {
  std::string_view text;
  SourceLocation where;

  LogMessage(const char* t, SourceLocation w = SourceLocation::current())
      : text(t ? std::string_view(t) : std::string_view()), where(w) {}
  LogMessage(std::string_view t, SourceLocation w = SourceLocation::current()) : text(t), where(w) {}
  LogMessage(const std::string& t, SourceLocation w = SourceLocation::current()) : text(t), where(w) {}
};

// A function producing the message text, called only for outputs that accept the line (once per output).
// Refers to the caller's callable, which outlives the log call.
class MessageBuilder {
 public:
  template <class F>
  requires(std::is_invocable_r_v<std::string, F&> && !std::is_convertible_v<F, std::string_view> &&
           !std::is_same_v<std::remove_cvref_t<F>, MessageBuilder>)
      MessageBuilder(F&& f, SourceLocation w = SourceLocation::current())
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_(
            [](void* o) -> std::string { return std::invoke(*static_cast<std::remove_reference_t<F>*>(o)); }),
        where_(w) {}

  std::string operator()() const { return call_(object_); }
  const SourceLocation& where() const { return where_; }

 private:
  void* object_;
  std::string (*call_)(void*);
  SourceLocation where_;
};

// A composite format ("{0} of {1}") plus its call site.
struct LogFormat {
  std::string_view format;
  SourceLocation where;

  LogFormat(const char* f, SourceLocation w = SourceLocation::current())
      : format(f ? std::string_view(f) : std::string_view()), where(w) {}
  LogFormat(std::string_view f, SourceLocation w = SourceLocation::current()) : format(f), where(w) {}
  LogFormat(const std::string& f, SourceLocation w = SourceLocation::current()) : format(f), where(w) {}
};

}  // namespace Norvel::FilteredLogger
