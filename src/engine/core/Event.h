// Callback lists: add, remove by handler identity, contains, raise.
// Handlers may add or remove handlers (themselves included) while the list is being raised:
// removed handlers are not called any more, added ones are called from the next raise on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// Identity of a handler: who added it and which of its functions it is.
struct HandlerKey {
  const void* owner = nullptr;
  std::uintptr_t id = 0;
  friend bool operator==(const HandlerKey&, const HandlerKey&) = default;
};

template <class... Args>
class Event {
 public:
  using Function = std::function<void(Args...)>;

  // A member function of an object: identity is (object, member function).
  template <class C>
  void Add(C* object, void (C::*method)(Args...)) {
    AddKeyed(KeyOf(object, method), [object, method](Args... a) { (object->*method)(a...); });
  }
  template <class C>
  void Remove(C* object, void (C::*method)(Args...)) { RemoveKeyed(KeyOf(object, method)); }
  template <class C>
  bool Contains(C* object, void (C::*method)(Args...)) const { return ContainsKeyed(KeyOf(object, method)); }

  // Any callable under an explicit identity (for lambdas: keep the key to remove it later).
  void AddKeyed(HandlerKey key, Function fn) {
    entries_.push_back(std::make_shared<Entry>(Entry{key, std::move(fn), true}));
  }
  // Removes the most recently added handler with this identity.
  void RemoveKeyed(HandlerKey key) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if ((*it)->key == key) {
        (*it)->alive = false;
        entries_.erase(std::next(it).base());
        return;
      }
    }
  }
  bool ContainsKeyed(HandlerKey key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e->key == key; });
  }
  // Anonymous handler; returns the key that removes it.
  HandlerKey Add(Function fn) {
    HandlerKey key{this, ++nextAnonymous_};
    AddKeyed(key, std::move(fn));
    return key;
  }
  void Remove(HandlerKey key) { RemoveKeyed(key); }

  void Clear() {
    for (auto& e : entries_) e->alive = false;
    entries_.clear();
  }
  bool Empty() const { return entries_.empty(); }
  std::size_t Count() const { return entries_.size(); }

  // Calls every handler in the order they were added. Works on a snapshot, so handlers may change the list.
  void Invoke(Args... args) const {
    if (entries_.empty()) return;
    auto snapshot = entries_;
    for (const auto& e : snapshot) {
      if (e->alive) e->fn(args...);
    }
  }
  void operator()(Args... args) const { Invoke(args...); }

 private:
  struct Entry {
    HandlerKey key;
    Function fn;
    bool alive;
  };
  template <class C, class M>
  static HandlerKey KeyOf(C* object, M method) {
    // Member-function pointers have no portable integer form; hash their bytes.
    std::uintptr_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&method);
    for (std::size_t i = 0; i < sizeof(M); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return {object, h};
  }

  std::vector<std::shared_ptr<Entry>> entries_;
  std::uintptr_t nextAnonymous_ = 0;
};

}  // namespace engine
