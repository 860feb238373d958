// Fuzzes the remote-configuration component's JSON receiver, as the native plug-in calls it by name: a
// flat JSON object replaces the map (one value per key, texts as they are, anything else as its JSON),
// anything else leaves the map as it was.
#include "../FuzzFiles.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "platform/android/MessageReceiver.h"
#include "sdk/facade/FirebaseRemoteConfig.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Tarvik::HyperCasual::FirebaseRemoteConfig;
  static FirebaseRemoteConfig* component = [] {
    engine::Console::SetQuiet(true);
    engine::Console::SetFileEnabled(false);
    engine::Application::Configure(fuzz_files::Scratch() / "data", fuzz_files::Scratch() / "persistent",
                                   fuzz_files::Scratch() / "cache");
    static std::unique_ptr<engine::Runtime> runtime = std::make_unique<engine::Runtime>();
    return &engine::GameObject::Create(FirebaseRemoteConfig::kObjectName).AddComponent<FirebaseRemoteConfig>();
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto before = component->remoteConfigs();
  if (!platform::android::DeliverMessage(FirebaseRemoteConfig::kObjectName, "ConfigJsonReceiver", text))
    __builtin_trap();
  const auto root = nlohmann::json::parse(text, nullptr, false);
  const auto& after = component->remoteConfigs();
  if (text.empty() || root.is_discarded() || !root.is_object()) {
    if (after != before) __builtin_trap();
    return 0;
  }
  if (after.size() != root.size()) __builtin_trap();
  for (const auto& [key, value] : root.items()) {
    const auto it = after.find(key);
    if (it == after.end()) __builtin_trap();
    if (value.is_string() && it->second != value.get<std::string>()) __builtin_trap();
  }
  return 0;
}
