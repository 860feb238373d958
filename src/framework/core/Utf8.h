// UTF-8 encoding of one code point, shared by the text utilities and the log formatter.
#pragma once

#include <string>

namespace Norvel::Utility {

void AppendUtf8(std::string& out, char32_t c);

}  // namespace Norvel::Utility
