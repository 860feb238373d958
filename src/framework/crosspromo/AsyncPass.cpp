#include "framework/crosspromo/AsyncPass.h"

#include "engine/core/Runtime.h"

#include <algorithm>
#include <vector>

namespace Norvel::CrossPromo {

namespace {
// Without a runtime (some tests) passes run detached; their frames live here until they end.
std::vector<engine::Task<void>>& DetachedPasses() {
  static std::vector<engine::Task<void>> passes;
  return passes;
}

void StartOnMainThread(const std::function<engine::Task<void>()>& make) {
  if (engine::Runtime::Exists()) {
    engine::Runtime::Current().routines().Start(make());
    return;
  }
  auto& passes = DetachedPasses();
  std::erase_if(passes, [](const engine::Task<void>& t) { return t.IsDone(); });
  passes.push_back(make());
  passes.back().Start();
}
}  // namespace

void RunPass(std::function<engine::Task<void>()> make) {
  if (engine::MainThreadQueue::IsMainThread()) {
    StartOnMainThread(make);
    return;
  }
  engine::MainThreadQueue::Post([make = std::move(make)] { StartOnMainThread(make); });
}

}  // namespace Norvel::CrossPromo
