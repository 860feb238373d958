// Input scripts come from the command line: any text must parse or be refused, never crash.
#include "engine/input/InputScript.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> errors;
  auto script = engine::InputScript::Parse(text, "fuzz.input", errors);
  if (script && !errors.empty()) __builtin_trap();  // a refused script must not come back
  return 0;
}
