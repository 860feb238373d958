// Text from outside (arguments, file contents) quoted back in messages: short and printable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// `text` with every byte outside printable ASCII written as \xNN (tab as \t) and cut to about `maxLength`
// characters, marked with "...".
std::string Printable(std::string_view text, std::size_t maxLength = 60);

// Writes at most `shown` of `errors` (each made printable) on lines of their own with `indent`, then
// "... and N more errors" when there were more.
std::string ListErrors(const std::vector<std::string>& errors, std::size_t shown = 5,
                       std::string_view indent = "  ");

}  // namespace app
