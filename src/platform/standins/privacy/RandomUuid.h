// Random identifiers in the standard 36-character hyphenated form, and their masked form for logs: an
// advertising identifier is personal data and never appears in a log line in full.
#pragma once

#include <string>
#include <string_view>

namespace platform::standins {

// A version-4 UUID from the system's secure random source ("3f2a9c1e-0b7d-4e21-9a5c-6d8e0f1a2b3c").
std::string NewRandomUuid();
// Keeps the first four characters of an identifier of 16 or more and replaces every other letter or digit
// with '*' ("3f2a****-****-..."); a shorter one is masked whole.
std::string MaskIdentifier(std::string_view identifier);

}  // namespace platform::standins
