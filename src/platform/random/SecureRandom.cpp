/*
 * Fills a caller's buffer from getrandom, looping because one call may be interrupted by a signal
 * or return fewer bytes than asked.
 */
#include "platform/random/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

bool SecureRandomBytes(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t got = ::getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace platform
