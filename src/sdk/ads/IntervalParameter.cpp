/*
 * Turns parameter texts into numbers, accepting a text only if all of it, after trimming, is one
 * number. ParseInterval drops the reason for a refusal that the other two pass back.
 */
#include "sdk/ads/IntervalParameter.h"

#include <charconv>
#include <cmath>

namespace Tarvik::HyperCasual {

namespace {
// Integer texts may carry surrounding blanks and a leading '+', as the service's own parser allows.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  std::string t = text.substr(first, last - first + 1);
  // std::from_chars accepts no leading '+', so it is removed; a lone "+" stays and is refused.
  if (t.size() > 1 && t[0] == '+') t.erase(0, 1);
  return t;
}
}  // namespace

std::optional<int> ParseIntervalText(const std::string& text, std::string& error) {
  const std::string t = Trimmed(text);
  int value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // from_chars stops at the first foreign character: "12x" yields 12 with the end before "x", and
  // the end check refuses it.
  if (t.empty() || ec != std::errc{} || end != t.data() + t.size()) {
    error = ec == std::errc::result_out_of_range ? "'" + text + "' is too large for an integer"
                                                 : "'" + text + "' is not an integer";
    return std::nullopt;
  }
  return value;
}

std::optional<int> ParseInterval(const std::string& text) {
  std::string error;
  return ParseIntervalText(text, error);
}

std::optional<double> ParseSecondsText(const std::string& text, std::string& error) {
  const std::string t = Trimmed(text);
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // from_chars also reads "inf" and "nan", which are useless as times.
  if (t.empty() || ec != std::errc{} || end != t.data() + t.size() || !std::isfinite(value)) {
    error = "'" + text + "' is not a decimal number";
    return std::nullopt;
  }
  return value;
}

}  // namespace Tarvik::HyperCasual
