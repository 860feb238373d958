#include "app/Registration.h"

#include "app/BatchDriver.h"
#include "app/BatchProbe.h"
#include "app/InputRecording.h"
#include "app/DeviceScreen.h"
#include "app/Presentation.h"
#include "app/SampleTriggerCounter.h"
#include "app/StatusProviders.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderTypes.h"
#include "engine/video/VideoPlayer.h"
#include "engine/ui/UI.h"
#include "framework/assets/AssetsService.h"
#include "framework/core/Application.h"
#include "framework/core/Core.h"
#include "framework/core/FrameworkCore.h"
#include "framework/core/ThreadUtility.h"
#include "framework/crosspromo/CrossPromoService.h"
#include "framework/privacy/PrivacyRegistration.h"
#include "framework/privacy/SystemLocaleProvider.h"
#include "game/flow/GameRegistration.h"
#include "platform/standins/crosspromo/WebViewStandIns.h"
#include "platform/standins/privacy/NativeAdvertisementsStandIn.h"
#include "platform/standins/privacy/PrivacyPopupStandIn.h"
#include "platform/standins/privacy/PrivacyStandIns.h"
#include "app/DevServices.h"
#include "sdk/facade/SdkRegistration.h"
#include "sdk/ads/AdsRegistration.h"
#include "app/PlayExtensions.h"
#include "app/StartupHooks.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace app {

namespace {

// Built-in steps and options give way to ones registered earlier under the same name (tests replace them).
void AddBuiltInHook(StartupHook hook) {
  // StartupHooks::Add replaces a hook of the same name, so without this look-up a built-in would
  // overwrite the one put there first. It also makes a second registration pass harmless.
  const auto names = StartupHooks::Names();
  if (std::find(names.begin(), names.end(), hook.name) == names.end()) StartupHooks::Add(std::move(hook));
}
void AddBuiltInOption(PlayOption option) {
  // The first option of a name wins, so a later one with the same name is dropped without a
  // message.
  for (const auto& o : PlayExtensions::Options())
    if (o.name == option.name) return;
  PlayExtensions::AddOption(std::move(option));
}

}  // namespace

void RegisterAllTypes() {
  engine::RegisterCoreTypes();
  engine::RegisterPhysicsTypes();
  engine::RegisterUITypes();
  engine::RegisterRenderTypes();
  engine::RegisterVideoTypes();
  // The counter belongs to this layer and has no registration function of its own, so it is
  // entered in the registry directly.
  engine::TypeRegistry::Get().RegisterComponent<SampleTriggerCounter>("SampleTriggerCounter");
  Norvel::RegisterFrameworkCoreTypes();
  Norvel::Assets::RegisterAssetsTypes();
  Norvel::Privacy::RegisterPrivacyTypes();
  Norvel::CrossPromo::RegisterCrossPromoTypes();
  platform::standins::RegisterPrivacyStandIns();
  platform::standins::WebViewStandIns::Register();
  Tarvik::HyperCasual::RegisterSdkTypes();
  Tarvik::HyperCasual::RegisterAdsComponents();
  game::RegisterGameTypes();
}

void RegisterAllSystems(engine::Runtime& runtime, bool audible) {
  // An input system already on the runtime is kept, so a caller can install its own before this
  // runs.
  if (!runtime.GetSystem<engine::InputSystem>()) engine::RegisterInput(runtime);
  DeviceScreen::Install(runtime);
  engine::RegisterPhysics(runtime);
  // Sources and the rest of the audio system are registered either way; a silent run differs only
  // in its output.
  engine::AudioSystemDef audio;
  if (!audible) audio.output = engine::AudioSystemDef::Output::None;
  engine::RegisterAudio(runtime, audio);
}

void RegisterAllStartupHooks() {
  // In StartupHooks' order: main-thread id, folders, locale, framework configuration and services, the SDK
  // facade.
  AddBuiltInHook({.name = "main thread",
                     .order = StartupHooks::kMainThread,
                     .start = [] { Norvel::Utility::ThreadUtility::SetMainThreadId(); },
                     .stop = {}});
  AddBuiltInHook({.name = "folders",
                     .order = StartupHooks::kFolders,
                     .start = [] { Norvel::Kovel::Application::CacheRuntimeValues(); },
                     .stop = {}});
  AddBuiltInHook({.name = "locale",
                     .order = StartupHooks::kLocale,
                     .start = [] { Norvel::Metadata::SystemLocaleProvider::Initialize(); },
                     .stop = {}});
  // The simulated device answers advertising-info calls on a thread of its own; stop it with the services.
  AddBuiltInHook({.name = "privacy stand-ins",
                     .order = StartupHooks::kFramework - 10,
                     .start = [] {},
                     .stop = [] { platform::standins::NativeAdvertisementsStandIn::Shutdown(); }});
  // The local Vopa server of --dev-services outlives the services that talk to it.
  AddBuiltInHook({.name = "dev services",
                     .order = StartupHooks::kFramework - 20,
                     .start = [] {},
                     .stop = [] { StopDevServices(); }});
  // Starts before the SDK at 500 and stops after it, so the SDK runs entirely within the
  // framework's lifetime.
  AddBuiltInHook({.name = "framework",
                     .order = StartupHooks::kFramework,
                     .start = [] { Norvel::Core::StartAtProgramLoad(); },
                     .stop = [] { Norvel::Core::StopAtProgramExit(); }});
  // At 650 recording begins before batch play-testing at 660 and ends after it, so it spans the
  // whole of the driver's activity.
  AddBuiltInHook({.name = "input recording",
                  .order = StartupHooks::kGame + 50,
                  .start = [] { InputRecording::Begin(); },
                  .stop = [] { InputRecording::End(); }});
  // The probe is nested inside the driver: it begins second and ends first. Keep the two lambdas
  // mirrored when adding a step.
  AddBuiltInHook({.name = "batch play-testing",
                  .order = StartupHooks::kGame + 60,
                  .start = [] { BatchDriver::Begin(); BatchProbe::Begin(); },
                  .stop = [] { BatchProbe::End(); BatchDriver::End(); }});
  // By the time this starts, the framework (400) and the simulated ad networks (490) are up; both
  // are stopped only after StopSdk has run.
  AddBuiltInHook({.name = "sdk",
                     .order = StartupHooks::kSdk,
                     .start = [] { Tarvik::HyperCasual::StartSdk(); },
                     .stop = [] { Tarvik::HyperCasual::StopSdk(); }});
  // The simulated ad networks start afresh with each run (after the SDK that talks to them has gone).
  AddBuiltInHook({.name = "ads stand-ins",
                     .order = StartupHooks::kSdk - 10,
                     .start = [] { Tarvik::HyperCasual::StartAdsStandIns(); },
                     .stop = [] { Tarvik::HyperCasual::StopAdsStandIns(); }});
}

// Calling this again adds no second copy of an option but does put the settings back to their
// defaults, so a call after parsing would discard what the options had set.
void RegisterAllPlayOptions() {
  // Each command line starts from the default window and screenshot settings its options then change.
  PresentationSettings::Current() = {};
  RegisterDevServicesOptions();
  BatchDriver::RegisterPlayOptions();
  BatchProbe::RegisterPlayOptions();
  using platform::standins::NativeAdvertisementsStandIn;
  using platform::standins::PrivacyPopupStandIn;
  PrivacyPopupStandIn::Configure({});  // and the simulated player's answer to the privacy popup
  AddBuiltInOption({.name = "--consent",
                             .help = "the privacy popup: accept-after=SECONDS (engine real time; default 0, at once) or wait (for the player)",
                             .apply = [](const std::string& value) {
                               // Works on a copy of the current options: when the text is refused,
                               // the error returns before Configure and the popup's settings stay
                               // as they were.
                               auto options = PrivacyPopupStandIn::Options();
                               std::string error;
                               if (!PrivacyPopupStandIn::ParseConsentOption(value, options, error)) return error;
                               PrivacyPopupStandIn::Configure(options);
                               return std::string();
                             }});
  AddBuiltInOption({.name = "--screenshot-at",
                    .help = "simulated seconds into the level at which --screenshot is taken (default: the end)",
                    .apply = [](const std::string& value) {
                      char* end = nullptr;
                      const double at = std::strtod(value.c_str(), &end);
                      // An empty value needs its own test because strtod then stops at the
                      // terminator, just as after a full parse. "2.5" passes; "12abc" leaves end
                      // at "a" and is refused. Writing !(at >= 0) rather than at < 0 also refuses
                      // NaN, and the upper limit refuses infinity. Negative values must not get
                      // through, since screenshotAt below 0 means the end of the run.
                      if (value.empty() || *end != '\0' || !(at >= 0) || at > 1e7)
                        return std::string("must be a number of seconds, 0 or more");
                      PresentationSettings::Current().screenshotAt = at;
                      return std::string();
                    }});
  AddBuiltInOption({.name = "--no-shadows",
                    .help = "draw without the sun's shadows (faster on software renderers)",
                    .apply = [](const std::string&) {
                      PresentationSettings::Current().shadows = false;
                      return std::string();
                    },
                    .isFlag = true});
  AddBuiltInOption({.name = "--window-size",
                    .help = "WIDTHxHEIGHT of the window and the screenshot in pixels (default 1280x720)",
                    .apply = [](const std::string& value) {
                      // ParseSize writes straight into the shared settings, and its message, empty
                      // on success, becomes the option's result.
                      auto& s = PresentationSettings::Current();
                      return PresentationSettings::ParseSize(value, s.width, s.height);
                    }});
  AddBuiltInOption({.name = "--limit-ad-tracking",
                             .help = "the simulated device limits ad tracking",
                             .apply = [](const std::string&) {
                               NativeAdvertisementsStandIn::Configure({.limitAdTracking = true});
                               return std::string();
                             },
                             .isFlag = true});
  // Parsing only places the request; recording itself begins in the "input recording" start-up
  // hook.
  AddBuiltInOption({.name = "--record",
                    .help = "write the run's input to FILE as an input script (play it back with --input)",
                    .apply = [](const std::string& file) { return InputRecording::Request(file); }});
  // The SDK's options are copied field by field into PlayOption. They come after the ones above,
  // so on a shared name the earlier option stays.
  for (auto& o : Tarvik::HyperCasual::SdkPlayOptions())
    AddBuiltInOption({.name = o.name, .help = o.help, .apply = o.apply, .isFlag = o.isFlag});
  for (auto& o : Tarvik::HyperCasual::AdsPlayOptions())
    AddBuiltInOption({.name = o.name, .help = o.help, .apply = o.apply, .isFlag = o.isFlag});
}

// Unlike hooks and options, a provider added here replaces an earlier one of the same name, so a
// repeated call leaves one of each and a custom provider has to be added afterwards.
void RegisterAllStatusProviders() {
  for (auto& [name, provider] : game::GameStatusFields()) StatusProviders::Add(name, std::move(provider));
  for (auto& [name, provider] : game::GameSummaryFields())
    StatusProviders::AddSummary(name, std::move(provider));
  StatusProviders::Add("ads", Tarvik::HyperCasual::AdsOnScreenStatus);
  // Looks the counters up each time the field is built, so it follows whichever objects exist
  // then. Without counters the empty string hides the field; counters that nothing has entered yet
  // show triggers=0, and two with 2 and 3 entries show triggers=5.
  StatusProviders::Add("triggers", [] {
    const auto counters = engine::GameObject::FindObjectsOfType<SampleTriggerCounter>();
    if (counters.empty()) return std::string();
    int total = 0;
    for (const auto* c : counters) total += c->count();
    return std::to_string(total);
  });
}

}  // namespace app
