// Reads a property-list document (XML or binary) whose root is a dictionary into a map from key to the
// text form of each value: strings as they are, integers in decimal, reals in the invariant format,
// booleans "True"/"False"; arrays, dictionaries, data and dates are kept as empty texts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Tarvik::HyperCasual {

using Configuration = std::map<std::string, std::string, std::less<>>;

// None, with `error` saying why, when the text is not a property list or its root is not a dictionary.
std::optional<Configuration> ParsePropertyListDictionary(std::string_view document, std::string& error);

}  // namespace Tarvik::HyperCasual
