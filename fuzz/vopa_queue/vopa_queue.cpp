// Fuzzes the reader of the Vopa server's queue answer: any bytes are either refused (no object, or an
// error naming the field) or read into records, never a crash.
#include "framework/crosspromo/vopa/VopaRecords.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const auto response = Norvel::CrossPromo::Vopa::QueueResponse::Parse(text);
    if (response && response->queueAdUnits && response->queueAdUnits->banners)
      for (const auto& e : *response->queueAdUnits->banners) (void)e.banner.standardBannerUrl.size();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
