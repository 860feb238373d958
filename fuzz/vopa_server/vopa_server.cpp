// Fuzzes the local Vopa server's readers: its catalog.json and the "api/queue" request body. Input up to
// the first NUL byte is the catalog and the rest the request; without a NUL the whole input is the request
// against the sample catalog. A body that is not an object is refused; otherwise the answer is a JSON
// object with the app and one list per kind asked for.
#include "vopa/VopaDevServer.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const nlohmann::json sample = [] {
    std::ifstream in(SANDBASH_SOURCE_CREATIVES_DIR "/catalog.json");
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json catalog;
    if (!tools::VopaDevServer::ParseCatalog(text.str(), catalog)) __builtin_trap();
    return catalog;
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  nlohmann::json catalog = sample;
  std::string body = input;
  if (nul != std::string::npos) {
    if (!tools::VopaDevServer::ParseCatalog(input.substr(0, nul), catalog)) return 0;
    body = input.substr(nul + 1);
  }
  std::string answer;
  if (!tools::VopaDevServer::QueueAnswer(catalog, body, "http://127.0.0.1:1/", "", answer)) return 0;
  const auto parsed = nlohmann::json::parse(answer, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("app") || !parsed["ad_units"].is_object()) __builtin_trap();
  for (const auto& [kind, list] : parsed["ad_units"].items())
    if (!list.is_array()) __builtin_trap();
  return 0;
}
