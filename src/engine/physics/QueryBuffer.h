// The hits a query gathers before it picks one: the nearest per collider, in a fixed buffer, so that a
// query allocates nothing.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace engine::physics_detail {

struct Candidate {
  int slot;
  std::uint32_t serial;
  btScalar fraction;
  btVector3 point;
  btVector3 normal;
};

class CandidateSet {
 public:
  static constexpr int kCapacity = 64;
  void Offer(int slot, std::uint32_t serial, btScalar fraction, const btVector3& point,
             const btVector3& normal) {
    for (int i = 0; i < count_; ++i) {
      if (items_[i].slot == slot) {
        if (fraction < items_[i].fraction) items_[i] = {slot, serial, fraction, point, normal};
        return;
      }
    }
    if (count_ < kCapacity) {
      items_[count_++] = {slot, serial, fraction, point, normal};
      return;
    }
    // Full: the farthest one makes room for a nearer one.
    int worst = 0;
    for (int i = 1; i < count_; ++i)
      if (items_[i].fraction > items_[worst].fraction) worst = i;
    if (fraction < items_[worst].fraction) items_[worst] = {slot, serial, fraction, point, normal};
  }
  void Sort() {
    std::sort(items_.begin(), items_.begin() + count_, [](const Candidate& a, const Candidate& b) {
      return a.fraction != b.fraction ? a.fraction < b.fraction : a.serial < b.serial;
    });
  }
  int size() const { return count_; }
  const Candidate& operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }

 private:
  std::array<Candidate, kCapacity> items_;  // only the first count_ are ever read: not cleared per query
  int count_ = 0;
};

}  // namespace engine::physics_detail
