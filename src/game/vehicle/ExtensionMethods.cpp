/*
 * Both overloads run the same linear search and differ only in how an element becomes a transform
 * pointer, which may be null and is then passed over.
 */
#include "game/vehicle/ExtensionMethods.h"

#include <limits>

namespace REDudazuzOridare {

namespace {
template <class List, class Get>
engine::Transform* Closest(const engine::Transform& trans, const List& list, Get get) {
  const engine::Vector3 from = trans.position();
  engine::Transform* best = nullptr;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (const auto& item : list) {
    engine::Transform* t = get(item);
    if (!t) continue;  // a destroyed entry is not a candidate
    const float d = engine::SqrMagnitude(t->position() - from);
    // The !best test accepts the first live entry even if its squared distance overflows to
    // infinity, so null means no live entry. Squared distances 9, 4, 4 pick the second entry, as
    // the comparison is strict.
    if (!best || d < bestDistance) {
      best = t;
      bestDistance = d;
    }
  }
  return best;
}
}  // namespace

engine::Transform* ExtensionMethods::GetClosest(const engine::Transform& trans,
                                                std::span<const engine::WeakRef<engine::Transform>> list) {
  return Closest(trans, list, [](const engine::WeakRef<engine::Transform>& r) { return r.Get(); });
}

engine::Transform* ExtensionMethods::GetClosest(const engine::Transform& trans,
                                                std::span<engine::Transform* const> list) {
  return Closest(trans, list, [](engine::Transform* t) { return t; });
}

}  // namespace REDudazuzOridare
