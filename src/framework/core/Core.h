// The service core: loads the framework configuration, creates the registered services, initialises
// them one at a time in dependency order and announces the result. Services find each other here:
//
//   if (auto* consent = Norvel::Core::GetService<IConsentService>()) consent->...;   // may be absent
//   auto node = Norvel::Core::Config().GetConfigNode<MyConfigNode>();
//
// Main thread only.
#pragma once

#include "engine/core/Event.h"
#include "framework/core/CoreService.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel {

class Config;

// The well-known service slots. The configurable ones are filled from "servicesFacade/servicesConfig".
enum class ServiceSlot {
  Data,
  TesselHost,
  Activity,
  States,
  Input,
  Assets,
  Adverts,
  Audio,
  Localization,
  Plugins,
  Store,
  UI,
  LoggerConfigurator,
  RemoteConfigHandler,
};

class Core {
 public:
  static constexpr std::string_view kTypeName = "Norvel.Core";

  // The framework configuration, loaded on first use (ConfigTools::LoadConfig).
  static Norvel::Config& Config();

  static bool IsInitialized();
  static bool IsInitializing();
  static bool IsDeinitializing();
  static bool IsShuttingDown();

  // Creates (once) and initialises every service; `callback` gets the result. Refused with an error
  // while initialised or initialising.
  static void Initialize(std::function<void(bool)> callback = {});
  // De-initialises the services in reverse order. Refused unless initialised.
  static void Deinitialize(std::function<void()> callback = {});
  // De-initialises when initialised (an initialisation in progress is abandoned and reports failure);
  // with `clearServiceInstances` the services are destroyed too.
  static void ShutDown(bool clearServiceInstances, std::function<void()> callback = {});

  // The first created service that is a T; nullptr when there is none.
  template <class T>
  static T* GetService() {
    for (const auto& s : Services())
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }
  // By full type name, former name or interface name.
  static ICoreServiceBase* GetService(std::string_view name);
  // The service filling a well-known slot, or nullptr. The frame host is a component, not a service:
  // Kovel::TesselHost::Instance().
  static ICoreServiceBase* Slot(ServiceSlot slot);

  // Created services, in creation order; and the order they are initialised in.
  static const std::vector<std::shared_ptr<ICoreServiceBase>>& Services();
  static std::vector<std::string> InitializationOrder();

  static inline engine::Event<> WillInitialize;
  static inline engine::Event<> InitializationSucceeded;
  static inline engine::Event<> InitializationFailed;
  static inline engine::Event<> WillDeinitialize;
  static inline engine::Event<> Deinitialized;

  // At program load (the application's start-up hook): loads the configuration, creates the frame host
  // and initialises the core when "servicesFacade" has initializeCoreAutomatically.
  static void StartAtProgramLoad();
  // At program exit: de-initialises when initialised.
  static void StopAtProgramExit();

  // Forgets every service and state (tests).
  static void ResetForTests();
};

}  // namespace Norvel
