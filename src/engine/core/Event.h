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
      if ((*it)->alive && (*it)->key == key) {
        (*it)->alive = false;
        if (raising_ == 0)
          entries_.erase(std::next(it).base());
        else
          dirty_ = true;  // erased when the outermost raise ends; indices stay valid meanwhile
        return;
      }
    }
  }
  bool ContainsKeyed(HandlerKey key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e->alive && e->key == key; });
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
    if (raising_ == 0)
      entries_.clear();
    else
      dirty_ = true;
  }
  bool Empty() const { return Count() == 0; }
  std::size_t Count() const {
    return std::size_t(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->alive; }));
  }

  // Calls every handler in the order they were added. Handlers added meanwhile wait for the next raise;
  // removed ones are skipped. Raising allocates nothing.
  void Invoke(Args... args) const {
    if (entries_.empty()) return;
    const std::size_t count = entries_.size();
    RaiseScope scope(*this);
    for (std::size_t i = 0; i < count; ++i) {
      std::shared_ptr<Entry> e = entries_[i];  // keeps the handler alive while it runs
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
  struct RaiseScope {
    const Event& event;
    explicit RaiseScope(const Event& e) : event(e) { ++event.raising_; }
    ~RaiseScope() {
      if (--event.raising_ == 0 && event.dirty_) {
        auto& list = event.entries_;
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& e) { return !e->alive; }), list.end());
        event.dirty_ = false;
      }
    }
  };
  template <class C, class M>
  static HandlerKey KeyOf(C* object, M method) {
    // Member-function pointers have no portable integer form; hash their bytes.
    std::uintptr_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&method);
    for (std::size_t i = 0; i < sizeof(M); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return {object, h};
  }

  mutable std::vector<std::shared_ptr<Entry>> entries_;  // compacted by the const raise
  std::uintptr_t nextAnonymous_ = 0;
  mutable int raising_ = 0;
  mutable bool dirty_ = false;
};

}  // namespace engine
