// The SDK's readers of configuration from outside: the property list, and the remote values as the
// desktop plug-in and the JSON receiver take them.
#include "platform/standins/RemoteConfigStandIn.h"
#include "sdk/facade/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  (void)Tarvik::HyperCasual::ParsePropertyListDictionary(text, error);
  std::vector<std::pair<std::string, std::string>> values;
  (void)platform::standins::RemoteConfigStandIn::ParseValues(text, values, error);
  return 0;
}
