// Memory the OpenGL, EGL and window-system drivers allocate for the life of the process and never give
// back (their per-process state; some of it in libraries they unload again). Leak checkers would report
// it as ours: while a scope of this type lives, the leak checker does not track new allocations.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SANDBASH_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define SANDBASH_LEAK_CHECKS 1
#endif
#endif

namespace engine {

class DriverAllocations {
 public:
#ifdef SANDBASH_LEAK_CHECKS
  DriverAllocations() { __lsan_disable(); }
  ~DriverAllocations() { __lsan_enable(); }
#else
  DriverAllocations() {}
#endif
  DriverAllocations(const DriverAllocations&) = delete;
  DriverAllocations& operator=(const DriverAllocations&) = delete;
};

}  // namespace engine
