// The process-wide slot table behind every Handle.
#include "engine/core/Handle.h"

#include "engine/core/Task.h"

#include <cassert>
#include <new>
#include <vector>

namespace engine {

namespace {

struct Slot {
  HandleTarget* target = nullptr;
  std::uint32_t generation = 1;
  std::uint32_t nextFree = 0;  // next slot of the free list (0: none)
};

struct Table {
  Table() { slots.emplace_back(); }  // slot 0 is never handed out
  std::vector<Slot> slots;
  std::uint32_t freeHead = 0;
};

// Never destroyed: objects with static storage may release their handles after the table's own
// destructor would have run.
Table& TheTable() {
  alignas(Table) static unsigned char storage[sizeof(Table)];
  static Table* table = ::new (storage) Table();
  return *table;
}

#ifndef NDEBUG
void AssertMainThread() { assert(MainThreadQueue::IsMainThread() && "handles are main thread only"); }
#else
void AssertMainThread() {}
#endif

}  // namespace

Handle HandleTable::Acquire(HandleTarget* target) {
  AssertMainThread();
  Table& t = TheTable();
  std::uint32_t index = t.freeHead;
  if (index != 0) {
    t.freeHead = t.slots[index].nextFree;
  } else {
    index = static_cast<std::uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  Slot& s = t.slots[index];
  s.target = target;
  s.nextFree = 0;
  return {index, s.generation};
}

void HandleTable::Release(Handle h) {
  AssertMainThread();
  Table& t = TheTable();
  if (h.index == 0 || h.index >= t.slots.size()) return;
  Slot& s = t.slots[h.index];
  if (s.generation != h.generation) return;
  s.target = nullptr;
  if (++s.generation == 0) s.generation = 1;  // 0 would match a default handle's generation
  s.nextFree = t.freeHead;
  t.freeHead = h.index;
}

HandleTarget* HandleTable::Resolve(Handle h) {
  AssertMainThread();
  const Table& t = TheTable();
  if (h.index == 0 || h.index >= t.slots.size()) return nullptr;
  const Slot& s = t.slots[h.index];
  return s.generation == h.generation ? s.target : nullptr;
}

}  // namespace engine
