// A min-priority queue that keeps insertion order among equal priorities and can find, re-prioritise and
// clear its elements. The download queue holds a handful of entries, so a flat list with a linear scan
// beats a heap here and keeps the order rule obvious.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Norvel::CrossPromo {

template <class T, class P = float>
class StablePriorityQueue {
 public:
  void Enqueue(T item, P priority) { nodes_.push_back({std::move(item), priority, nextSequence_++}); }

  bool Empty() const { return nodes_.empty(); }
  std::size_t Count() const { return nodes_.size(); }
  void Clear() { nodes_.clear(); }

  template <class Pred>
  bool Contains(Pred&& pred) const {
    return std::any_of(nodes_.begin(), nodes_.end(), [&](const Node& n) { return pred(n.item); });
  }
  template <class Pred>
  std::optional<P> PriorityOf(Pred&& pred) const {
    for (const Node& n : nodes_)
      if (pred(n.item)) return n.priority;
    return std::nullopt;
  }
  // Changes the priority of the first matching element; its place among equals stays its insertion order.
  template <class Pred>
  bool UpdatePriority(Pred&& pred, P priority) {
    for (Node& n : nodes_)
      if (pred(n.item)) {
        n.priority = priority;
        return true;
      }
    return false;
  }
  // The lowest priority value; the oldest among equal values.
  std::optional<T> Dequeue() {
    if (nodes_.empty()) return std::nullopt;
    auto best = std::min_element(nodes_.begin(), nodes_.end(), [](const Node& a, const Node& b) {
      return a.priority < b.priority || (a.priority == b.priority && a.sequence < b.sequence);
    });
    T item = std::move(best->item);
    nodes_.erase(best);
    return item;
  }

 private:
  struct Node {
    T item;
    P priority;
    std::uint64_t sequence;
  };
  std::vector<Node> nodes_;
  std::uint64_t nextSequence_ = 0;
};

}  // namespace Norvel::CrossPromo
