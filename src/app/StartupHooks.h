// The application's load-time steps that run after the engine has started and before the first level
// loads (main-thread id, cached folders, system locale, framework configuration and services, the SDK
// facade), and their shut-down counterparts, which run in reverse order before the engine stops.
//
//   app::StartupHooks::Add({.name = "framework", .order = app::StartupHooks::kFramework,
//                           .start = [] { Norvel::Core::Initialize(); }, .stop = [] {
//                           Norvel::Core::Deinitialize(); }});
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace app {

struct StartupHook {
  std::string name;
  int order = 0;                // lower runs first; hooks of equal order run in the order they were added
  std::function<void()> start;  // may throw: the start-up stops there
  std::function<void()> stop;   // may be empty
};

class StartupHooks {
 public:
  // Where the known steps go; leave gaps for steps in between.
  static constexpr int kMainThread = 100;
  static constexpr int kFolders = 200;
  static constexpr int kLocale = 300;
  static constexpr int kFramework = 400;
  static constexpr int kSdk = 500;
  static constexpr int kGame = 600;

  static void Add(StartupHook hook);  // replaces a hook of the same name
  static bool Remove(const std::string& name);
  static void Clear();
  static std::vector<std::string> Names();  // in run order

  // Starts every hook in order. When a start throws, the hooks already started are stopped (in reverse)
  // and the failure, naming the hook, is returned in `error`.
  static bool RunStartup(std::string& error);
  // Stops the started hooks in reverse order; a stop that throws is reported and the rest still run.
  static void RunShutdown();
};

}  // namespace app
