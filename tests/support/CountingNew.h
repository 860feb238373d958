// Replaces the program's global operator new with one that counts, to show that steady per-step and
// per-frame paths allocate nothing. Include it in exactly one source file of a test or benchmark program.
// Bullet's own allocator can be counted too: btAlignedAllocSetCustom(&CountedAlloc, &CountedFree).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace test_support {

inline std::atomic<long> gHeapAllocations{0};

// Heap allocations of the whole program so far; take the difference around the code measured.
inline long HeapAllocations() { return gHeapAllocations.load(std::memory_order_relaxed); }

inline void* CountedAlloc(std::size_t n) {
  gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
inline void CountedFree(void* p) { std::free(p); }

}  // namespace test_support

// The replacements keep to malloc/free on both sides; GCC pairs the inlined new with the standard one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) { return test_support::CountedAlloc(n); }
void* operator new[](std::size_t n) { return test_support::CountedAlloc(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The non-throwing forms (temporary buffers of std::stable_sort use them) must come from the same heap as
// the deletes above, or a sanitizer sees new paired with free.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  test_support::gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  test_support::gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
