// Fuzzes the attribution component's reader of conversion data, as the attribution SDK delivers them by
// name: any text is read into the ad-source setting and user properties, or refused with a warning, and
// the data are announced either way.
#include "../FuzzFiles.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "platform/android/MessageReceiver.h"
#include "sdk/facade/AppsFlyerProvider.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Tarvik::HyperCasual::AppsFlyerProvider;
  static AppsFlyerProvider* provider = [] {
    engine::Console::SetQuiet(true);
    engine::Console::SetFileEnabled(false);
    engine::Application::Configure(fuzz_files::Scratch() / "data", fuzz_files::Scratch() / "persistent",
                                   fuzz_files::Scratch() / "cache");
    static std::unique_ptr<engine::Runtime> runtime = std::make_unique<engine::Runtime>();
    return &engine::GameObject::Create(AppsFlyerProvider::kObjectName).AddComponent<AppsFlyerProvider>();
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  int announced = 0;
  provider->ReceivedConversionData.Add([&announced] { ++announced; });
  if (!platform::android::DeliverMessage(AppsFlyerProvider::kObjectName, "onConversionDataSuccess", text))
    __builtin_trap();
  provider->ReceivedConversionData.Clear();
  if (announced != 1 || !provider->HasConversionData()) __builtin_trap();
  return 0;
}
