// Reading the cross-promotion intervals and times of the remote parameters: whole texts in the invariant
// number format, nothing otherwise.
#pragma once

#include <optional>
#include <string>

namespace Tarvik::HyperCasual {

std::optional<int> ParseInterval(const std::string& text);
// The number, or the reason it is none (for the warning).
std::optional<double> ParseSecondsText(const std::string& text, std::string& error);
std::optional<int> ParseIntervalText(const std::string& text, std::string& error);

}  // namespace Tarvik::HyperCasual
