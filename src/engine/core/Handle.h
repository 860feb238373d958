// Generational handles: the only way one engine object refers to another it does not own.
// A handle reads as empty once its target is gone, so nothing ever dangles.
#pragma once

#include <cstdint>
#include <type_traits>

namespace engine {

class HandleTarget;

// Index into the process-wide slot table plus the generation the slot had when the handle was taken.
struct Handle {
  std::uint32_t index = 0;       // 0 is never a live slot
  std::uint32_t generation = 0;

  bool IsNull() const { return index == 0; }
  std::uint64_t Pack() const { return (std::uint64_t(generation) << 32) | index; }  // e.g. Bullet user pointers
  static Handle Unpack(std::uint64_t v) { return {std::uint32_t(v), std::uint32_t(v >> 32)}; }
  friend bool operator==(Handle a, Handle b) = default;
};

// The slot table. Main thread only (asserted in debug builds).
class HandleTable {
 public:
  static Handle Acquire(HandleTarget* target);
  static void Release(Handle h);                 // bumps the generation: every old handle reads empty
  static HandleTarget* Resolve(Handle h);        // nullptr when the target is gone
};

// Base of everything that can be referred to by handle (objects, components, assets of a scene).
class HandleTarget {
 public:
  HandleTarget() : handle_(HandleTable::Acquire(this)) {}
  HandleTarget(const HandleTarget&) = delete;
  HandleTarget& operator=(const HandleTarget&) = delete;
  virtual ~HandleTarget() { HandleTable::Release(handle_); }
  Handle GetHandle() const { return handle_; }

 private:
  Handle handle_;
};

// Typed weak reference. Copyable, comparable, reads as null after the target is destroyed.
template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(std::nullptr_t) {}
  WeakRef(T* target) : handle_(target ? static_cast<const HandleTarget*>(target)->GetHandle() : Handle{}) {}
  WeakRef(T& target) : WeakRef(&target) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  WeakRef(const WeakRef<U>& other) : handle_(other.GetHandle()) {}

  // The target, or nullptr once it is gone. A handle of the wrong dynamic type also reads null.
  T* Get() const {
    if (handle_.IsNull()) return nullptr;
    return dynamic_cast<T*>(HandleTable::Resolve(handle_));
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool IsNull() const { return Get() == nullptr; }
  Handle GetHandle() const { return handle_; }
  void Reset() { handle_ = {}; }

  friend bool operator==(const WeakRef& a, const WeakRef& b) { return a.handle_ == b.handle_; }
  friend bool operator==(const WeakRef& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  Handle handle_;
};

}  // namespace engine
