// Fuzzes the reader of the analytics event file (<persistent>/Analytics/events.jsonl): any bytes give the
// lines that are events and name the others, never a crash.
#include "../FuzzFiles.h"
#include "platform/standins/AnalyticsStandIn.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = fuzz_files::Scratch() / "events.jsonl";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_files::Write(file, bytes);
  std::string error;
  const auto events = platform::standins::AnalyticsStandIn::ReadEvents(file, error);
  std::size_t lines = 0;
  for (char c : bytes) lines += c == '\n';
  if (events.size() > lines + 1) __builtin_trap();
  for (const auto& e : events)
    if (!e.parameters.is_array()) __builtin_trap();
  return 0;
}
