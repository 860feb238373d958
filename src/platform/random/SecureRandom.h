// Bytes from the operating system's secure random source (getrandom), for identifiers and salts.
#pragma once

#include <cstddef>

namespace platform {

// Fills `size` bytes; false when the source failed (not expected on a desktop).
bool SecureRandomBytes(void* out, std::size_t size);

}  // namespace platform
