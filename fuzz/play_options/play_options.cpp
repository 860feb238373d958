// Fuzzes the readers of the values of `sandbash play`'s scripting options, through the options as the
// command line applies them. The first byte picks the option, the rest is its value: it is taken or
// refused, and the window size stays within its limits either way.
#include "app/PlayExtensions.h"
#include "app/Presentation.h"
#include "app/Registration.h"
#include "engine/core/Console.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    engine::Console::SetQuiet(true);
    engine::Console::SetFileEnabled(false);
    app::RegisterAllPlayOptions();
    return true;
  }();
  (void)registered;
  static const char* const kOptions[] = {"--mediation", "--ad-requests", "--background-at", "--purchase-at",
                                         "--consent",   "--window-size", "--screenshot-at"};
  if (size == 0) return 0;
  const std::string name = kOptions[data[0] % (sizeof(kOptions) / sizeof(kOptions[0]))];
  const std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const app::PlayOption& option : app::PlayExtensions::Options()) {
    if (option.name != name) continue;
    (void)option.apply(value);
    const auto& s = app::PresentationSettings::Current();
    if (s.width < 64 || s.width > 8192 || s.height < 64 || s.height > 8192) __builtin_trap();
    return 0;
  }
  __builtin_trap();  // the option is not registered
}
