/*
 * Keeps named start and stop steps in one process-wide registry and runs them in order. Add keeps
 * the list sorted, RunStartup walks it and records each step that succeeded, and RunShutdown
 * empties that record from the back. A failed start triggers the same shutdown path, so a partial
 * start is undone.
 */
#include "app/StartupHooks.h"

#include "engine/core/Console.h"

#include <algorithm>
#include <exception>

namespace app {

namespace {

struct Registry {
  std::vector<StartupHook> hooks;    // sorted by order, stable
  std::vector<StartupHook> started;  // in start order
};

Registry& R() {
  static Registry r;
  return r;
}

std::string Describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

void StartupHooks::Add(StartupHook hook) {
  auto& hooks = R().hooks;
  hooks.erase(
      std::remove_if(hooks.begin(), hooks.end(), [&](const StartupHook& h) { return h.name == hook.name; }),
      hooks.end());
  // Finds the first hook with a higher order, so equals keep their order of adding: a new 200
  // among 100, 200, 300 lands just before 300.
  auto at = std::upper_bound(hooks.begin(), hooks.end(), hook.order,
                             [](int order, const StartupHook& h) { return order < h.order; });
  hooks.insert(at, std::move(hook));
}

bool StartupHooks::Remove(const std::string& name) {
  auto& hooks = R().hooks;
  const auto before = hooks.size();
  hooks.erase(
      std::remove_if(hooks.begin(), hooks.end(), [&](const StartupHook& h) { return h.name == name; }),
      hooks.end());
  return hooks.size() != before;
}

void StartupHooks::Clear() {
  R().hooks.clear();
  R().started.clear();
}

std::vector<std::string> StartupHooks::Names() {
  std::vector<std::string> names;
  for (const auto& h : R().hooks) names.push_back(h.name);
  return names;
}

bool StartupHooks::RunStartup(std::string& error) {
  Registry& r = R();
  // A start function must not add or remove hooks, since that would change the vector being
  // walked.
  for (const StartupHook& hook : r.hooks) {
    try {
      if (hook.start) hook.start();
    } catch (...) {
      error = "start-up step '" + hook.name + "' failed: " + Describe(std::current_exception());
      RunShutdown();
      return false;
    }
    // Recorded only after success, so a failed step is not stopped. It is a copy, so a later
    // Remove does not cancel its stop.
    r.started.push_back(hook);
  }
  return true;
}

void StartupHooks::RunShutdown() {
  Registry& r = R();
  while (!r.started.empty()) {
    StartupHook hook = std::move(r.started.back());
    // Taken off before stop runs, so a throwing stop is not tried again.
    r.started.pop_back();
    try {
      if (hook.stop) hook.stop();
    } catch (...) {
      engine::Console::Error("shut-down step '" + hook.name +
                             "' failed: " + Describe(std::current_exception()));
    }
  }
}

}  // namespace app
