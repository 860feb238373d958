// The service core: creation, ordering, one-at-a-time initialisation, de-initialisation in reverse order.
#include "framework/core/Core.h"

#include "engine/core/Runtime.h"
#include "framework/core/Config.h"
#include "framework/core/ConfigTools.h"
#include "framework/core/FrameworkCore.h"
#include "framework/core/Log.h"
#include "framework/core/ServiceOrder.h"
#include "framework/core/ServiceTypeRegistry.h"
#include "framework/core/ServicesFacadeConfigNode.h"
#include "framework/core/TesselHost.h"
#include "framework/core/ThreadUtility.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <optional>

namespace Norvel {
namespace {

constexpr std::string_view kAlreadyInitialized =
    "Core is already initialized. Cannot initialize it again until it's deinitialized.";
constexpr std::string_view kAlreadyInitializing =
    "Core is in process of initialization. Cannot Initialize it again until current initialization process "
    "fails "
    "or until it's deinitialized.";
constexpr std::string_view kNotInitialized =
    "Cannot start deinitialization process until Core is initialized.";
constexpr std::string_view kAlreadyDeinitializing =
    "Core is being deinitialized. Cannot start another deinitialization process until current one is "
    "finished.";

}  // namespace

// The service core's way in to the services' entry points.
struct CoreAccess {
  static void Initialize(ICoreServiceBase& s, std::function<void(bool)> done) {
    s.RunInitialize(std::move(done));
  }
  static void Deinitialize(ICoreServiceBase& s, std::function<void()> done) {
    s.RunDeinitialize(std::move(done));
  }
};

namespace {

// State of the one core. Services are referred to by their index in services, which infos shares
// and which order and slots store, so entries are only appended and the four containers are
// cleared together. Removing or reordering single services would break the stored indices.
struct CoreState {
  bool initialized = false;
  bool initializing = false;
  bool deinitializing = false;
  bool shuttingDown = false;

  std::vector<std::shared_ptr<ICoreServiceBase>> services;  // creation order
  std::vector<ServiceTypeInfo> infos;                       // parallel to services
  // Indices into services in the order of initialisation: {2, 0, 1} starts the third created
  // service first.
  std::vector<std::size_t> order;
  std::map<ServiceSlot, std::size_t> slots;
  std::vector<std::string> ignoredFailures;

  std::function<void(bool)> initCallback;
  std::function<void()> deinitCallback;
  // Position in order: counts up while initialising and down while de-initialising.
  std::size_t step = 0;
  bool waiting = false;  // a service was started and has not reported yet
  bool pumping = false;
  std::uint64_t generation = 1;  // reports from services of an earlier generation are dropped
};

CoreState& S() {
  static CoreState s;
  return s;
}

// Only logs an error and lets the call go on; with NDEBUG defined it does nothing.
void CheckMainThread([[maybe_unused]] const char* what) {
#ifndef NDEBUG
  if (engine::MainThreadQueue::IsMainThread() || Utility::ThreadUtility::IsMainThread()) return;
  Log::ErrorFormat("Core::{0} must be called on the main thread.", what);
#endif
}

// Maps a configuration key to its slot. An unknown key gives nullopt, and the service is then
// created without a slot. RemoteConfigHandler is not in the table because CreateServices fills it
// from a field of its own.
std::optional<ServiceSlot> SlotOfTypeKey(std::string_view key) {
  static const std::pair<std::string_view, ServiceSlot> table[] = {
      {"assetsServiceType", ServiceSlot::Assets},
      {"advertsServiceType", ServiceSlot::Adverts},
      {"audioServiceType", ServiceSlot::Audio},
      {"dataServiceType", ServiceSlot::Data},
      {"localizationServiceType", ServiceSlot::Localization},
      {"loggerConfiguratorServiceType", ServiceSlot::LoggerConfigurator},
      {"pluginsServiceType", ServiceSlot::Plugins},
      {"stateServiceType", ServiceSlot::States},
      {"storeServiceType", ServiceSlot::Store},
  };
  for (auto& [k, slot] : table)
    if (k == key) return slot;
  return std::nullopt;
}

// Appends one instance and its type info, keeping the two vectors parallel. A type that already
// has an instance gives true without a second one. A missing factory or a standard exception from
// it is logged and gives false, so one broken service does not stop the creation of the others.
bool Create(CoreState& s, const ServiceTypeInfo& type) {
  for (const auto& existing : s.infos)
    if (existing.fullName == type.fullName) return true;
  try {
    auto service = type.create ? type.create() : nullptr;
    if (!service) {
      Log::ErrorFormat(
          "Service type '{0}' has no factory; register it with ServiceTypeRegistry::RegisterService.",
          type.fullName);
      return false;
    }
    s.services.push_back(std::shared_ptr<ICoreServiceBase>(std::move(service)));
    s.infos.push_back(type);
    return true;
  } catch (const std::exception& e) {
    Log::ErrorFormat("Could not create service '{0}': {1}", type.fullName, e.what());
  }
  return false;
}

// Works in three passes: the implementations chosen for the slot interfaces, then the remote
// config handler, then the remaining types marked autoCreate. A wrong name in the configuration is
// logged and leaves that slot without a service; it does not fail the core.
void CreateServices(CoreState& s, const ServicesFacadeConfigNode& node) {
  std::vector<std::string> slotInterfaces;
  for (const auto& iface : ServiceTypeRegistry::AllInterfaces()) {
    if (iface.typeKey.TypeKey.empty()) continue;
    // Recorded before the name is checked, so that even a slot with a bad or empty name keeps its
    // implementations out of the automatic pass below.
    slotInterfaces.push_back(iface.fullName);
    const std::string* configured = node.servicesConfig.ByTypeKey(iface.typeKey.TypeKey);
    // An empty configured name counts as not configured and falls back to the default; if that is
    // empty too, the slot stays unfilled.
    std::string name = configured && !configured->empty() ? *configured : iface.typeKey.DefaultType;
    if (name.empty()) continue;
    const ServiceTypeInfo* type = ServiceTypeRegistry::FindType(name);
    if (!type) {
      Log::ErrorFormat(
          "Service type '{0}' named by '{1}' is not registered. Invalid 'Services Facade Config'.", name,
          iface.typeKey.TypeKey);
      continue;
    }
    if (!type->Implements(iface.fullName)) {
      Log::ErrorFormat("'{0}' is not an implementation of '{1}'. Invalid 'Services Facade Config'.", name,
                       iface.fullName);
      continue;
    }
    ServiceTypeInfo copy = *type;
    if (Create(s, copy))
      if (auto slot = SlotOfTypeKey(iface.typeKey.TypeKey)) s.slots[*slot] = s.services.size() - 1;
  }
  if (!node.remoteConfigHandlerTypeName.empty()) {
    if (const ServiceTypeInfo* type = ServiceTypeRegistry::FindType(node.remoteConfigHandlerTypeName)) {
      ServiceTypeInfo copy = *type;
      if (Create(s, copy)) s.slots[ServiceSlot::RemoteConfigHandler] = s.services.size() - 1;
    } else {
      Log::ErrorFormat(
          "Remote config handler type '{0}' is not registered. Invalid 'Services Facade Config'.",
          node.remoteConfigHandlerTypeName);
    }
  }
  for (const auto& type : ServiceTypeRegistry::AllServices()) {
    if (!type.autoCreate) continue;
    // An implementation of a slot interface is created only when it was chosen above. Otherwise
    // two implementations of the same slot, both marked autoCreate, would run side by side.
    bool slotImplementation = std::any_of(slotInterfaces.begin(), slotInterfaces.end(),
                                          [&](const std::string& i) { return type.Implements(i); });
    if (slotImplementation) continue;
    Create(s, type);
  }
}

// Ends an initialisation, successful or not. The flags are set before anyone is told, so event
// handlers and the callback see the final state. The callback is moved out before it is called,
// because it may start a new initialisation that stores its own.
void Finish(CoreState& s, bool success) {
  Log::InfoFormat("'{0}' initialization finished with {1}.", Core::kTypeName,
                  success ? "success" : "failure");
  s.initializing = false;
  s.waiting = false;
  s.initialized = success;
  if (success)
    Core::InitializationSucceeded.Invoke();
  else
    Core::InitializationFailed.Invoke();
  auto callback = std::move(s.initCallback);
  s.initCallback = nullptr;
  if (callback) callback(success);
}

void Pump(CoreState& s);

void OnServiceInitialized(CoreState& s, std::size_t index, bool success) {
  s.waiting = false;
  if (!success) {
    const ServiceTypeInfo& info = s.infos[index];
    // An entry may be the full type name or another name the service answers to. A service whose
    // failure is listed here, or whose type does not insist on success, is passed over.
    bool ignored =
        std::any_of(s.ignoredFailures.begin(), s.ignoredFailures.end(),
                    [&](const std::string& name) { return info.fullName == name || info.Answers(name); });
    if (info.initialization.FailCoreInitializationOnServiceInitializationFail && !ignored) {
      Log::ErrorFormat("Core initialization failed. Service that failed to initialize is '{0}'",
                       info.fullName);
      // The services started before this one stay up; a later Initialize finds them initialised
      // and skips them.
      Finish(s, false);
      return;
    }
    Log::WarningFormat("Service '{0}' failed to initialize; the core goes on without it.", info.fullName);
  }
  ++s.step;
  Pump(s);
}

// Starts services one after another; a service that reports synchronously lets the loop go on, one that
// reports later resumes it from its report.
void Pump(CoreState& s) {
  // A service that reports during its own start leads back here through OnServiceInitialized.
  // Returning at once leaves the work to the loop already running, so a long row of synchronous
  // services does not nest calls ever deeper.
  if (s.pumping) return;
  s.pumping = true;
  while (s.initializing && !s.waiting) {
    if (s.step >= s.order.size()) {
      Finish(s, true);
      break;
    }
    const std::size_t index = s.order[s.step];
    // The copied pointer keeps the service alive for the whole call, even if ShutDown clears the
    // instances from within it.
    auto service = s.services[index];
    if (service->IsInitialized()) {  // still up from an earlier round that failed later
      ++s.step;
      continue;
    }
    Log::InfoFormat("Initialize service of type '{0}'", s.infos[index].fullName);
    // Set before the call, since the report may arrive during it and resets the flag; setting it
    // afterwards would leave the core waiting for a report already given.
    s.waiting = true;
    const std::uint64_t generation = s.generation;
    // Shared by the copies of done, so only the first report counts. A service that reports
    // success and then throws, for example, has the done(false) of the catch block ignored.
    auto reported = std::make_shared<bool>(false);
    auto done = [generation, index, reported](bool ok) {
      // Services may report from other threads; the state is touched only after the move to the
      // main thread.
      Utility::ThreadUtility::ExecuteOnMainThread([generation, index, reported, ok] {
        CoreState& st = S();
        if (*reported || generation != st.generation || !st.initializing) return;
        *reported = true;
        OnServiceInitialized(st, index, ok);
      });
    };
    try {
      CoreAccess::Initialize(*service, done);
    } catch (const std::exception& e) {
      Log::ErrorFormat("Exception while initializing service '{0}':\n{1}", s.infos[index].fullName, e.what());
      done(false);
    } catch (...) {
      Log::ErrorFormat("Unknown exception while initializing service '{0}'", s.infos[index].fullName);
      done(false);
    }
  }
  s.pumping = false;
}

// As in Finish, the flags change first and the callback is moved out before the call, so it may
// initialise the core again.
void FinishDeinitialization(CoreState& s) {
  s.deinitializing = false;
  s.initialized = false;
  Core::Deinitialized.Invoke();
  auto callback = std::move(s.deinitCallback);
  s.deinitCallback = nullptr;
  if (callback) callback();
}

// Reverse order; each service waits for the one after it to report.
void DeinitializeNext(CoreState& s) {
  while (s.deinitializing) {
    if (s.step == 0) {
      FinishDeinitialization(s);
      return;
    }
    // Step starts at the size of order and is lowered before use: with {2, 0, 1} it goes from 3 to
    // 0 and takes down 1, then 0, then 2.
    const std::size_t index = s.order[--s.step];
    Log::InfoFormat("Deinitialize service of type '{0}'", s.infos[index].fullName);
    const std::uint64_t generation = s.generation;
    auto reported = std::make_shared<bool>(false);
    // These two flags tell a report made during the call from a later one. During the call sync is
    // true, so the report only sets pendingSync and the loop takes the next service. Afterwards
    // sync is false, the loop has returned, and the report itself calls DeinitializeNext.
    auto sync = std::make_shared<bool>(true);
    auto pendingSync = std::make_shared<bool>(false);
    auto done = [generation, reported, sync, pendingSync] {
      Utility::ThreadUtility::ExecuteOnMainThread([generation, reported, sync, pendingSync] {
        CoreState& st = S();
        if (*reported || generation != st.generation || !st.deinitializing) return;
        *reported = true;
        if (*sync)
          *pendingSync = true;  // the loop below goes on
        else
          DeinitializeNext(st);
      });
    };
    try {
      CoreAccess::Deinitialize(*s.services[index], done);
    } catch (const std::exception& e) {
      Log::ErrorFormat("Exception while deinitializing service '{0}':\n{1}", s.infos[index].fullName,
                       e.what());
      done();
    }
    *sync = false;
    if (!*pendingSync) return;  // reports later
  }
}

}  // namespace

Config& Core::Config() { return ConfigTools::LoadConfig(); }

bool Core::IsInitialized() { return S().initialized; }
bool Core::IsInitializing() { return S().initializing; }
bool Core::IsDeinitializing() { return S().deinitializing; }
bool Core::IsShuttingDown() { return S().shuttingDown; }

// A refused call returns without invoking its callback. Otherwise the callback gets the result,
// possibly before this method returns if the services report synchronously.
void Core::Initialize(std::function<void(bool)> callback) {
  CheckMainThread("Initialize");
  CoreState& s = S();
  if (s.initialized) {
    Log::Error(kAlreadyInitialized);
    return;
  }
  if (s.initializing) {
    Log::Error(kAlreadyInitializing);
    return;
  }
  s.initializing = true;
  s.shuttingDown = false;
  s.initCallback = std::move(callback);
  WillInitialize.Invoke();

  if (engine::Runtime::Exists()) Kovel::TesselHost::Ensure();
  auto node = Config().GetConfigNode<ServicesFacadeConfigNode>();
  s.ignoredFailures = node->ignoredInitializationFailureTypes;
  // Instances are made once and reused by later rounds, for example after a failure or a
  // Deinitialize; only ShutDown with clearServiceInstances or ResetForTests makes room for new
  // ones.
  if (s.services.empty()) CreateServices(s, *node);

  ServiceOrderResult ordered = OrderServices(s.infos);
  for (const auto& [service, name] : ordered.missingRequired)
    Log::WarningFormat("Service '{0}' requires '{1}', which is not installed; it is initialized without it.",
                       service, name);
  if (!ordered.ok) {
    Log::Error("Core initialization failed. Cyclic dependency between services found. " + ordered.cycle);
    // No service has been started in this round, so failing needs nothing undone.
    s.order.clear();
    Finish(s, false);
    return;
  }
  s.order = std::move(ordered.order);
  for (std::size_t index : s.order) {
    if (s.services[index]->IsAsynchronous())
      Log::InfoFormat("Will initialize service asynchronously: {0}", s.infos[index].fullName);
    else
      Log::InfoFormat("Will initialize service synchronously: {0}", s.infos[index].fullName);
  }
  s.step = 0;
  s.waiting = false;
  Pump(s);
}

// The core still counts as initialised until the last service has reported, so Initialize is
// refused in the meantime. A refused call drops its callback without invoking it.
void Core::Deinitialize(std::function<void()> callback) {
  CheckMainThread("Deinitialize");
  CoreState& s = S();
  if (!s.initialized) {
    Log::Error(kNotInitialized);
    return;
  }
  if (s.deinitializing) {
    Log::Error(kAlreadyDeinitializing);
    return;
  }
  s.deinitializing = true;
  s.deinitCallback = std::move(callback);
  Log::InfoFormat("Deinitializing Core class of type '{0}'", kTypeName);
  WillDeinitialize.Invoke();
  s.step = s.order.size();
  DeinitializeNext(s);
}

void Core::ShutDown(bool clearServiceInstances, std::function<void()> callback) {
  CheckMainThread("ShutDown");
  CoreState& s = S();
  s.shuttingDown = true;
  if (s.initializing) {
    // A service that has not reported yet would hold the core in "initializing" for good.
    Log::Warning("Core is shut down while it is initializing; the initialization is abandoned.");
    // Makes the report still outstanding belong to an old generation, so that it is dropped even
    // if a new initialisation is running when it arrives.
    ++s.generation;
    Finish(s, false);
  }
  // When handed to Deinitialize, this runs after the last service has reported, since the
  // instances are needed until then. The new generation again shuts out late reports.
  auto after = [clearServiceInstances, callback = std::move(callback)] {
    CoreState& st = S();
    if (clearServiceInstances) {
      ++st.generation;
      st.services.clear();
      st.infos.clear();
      st.order.clear();
      st.slots.clear();
    }
    if (callback) callback();
  };
  if (s.initialized && !s.deinitializing)
    Deinitialize(after);
  else
    after();
}

// Searches in creation order and returns the first match. The core keeps ownership, so the pointer
// must not be held beyond a ShutDown that clears the instances.
ICoreServiceBase* Core::GetService(std::string_view name) {
  CoreState& s = S();
  for (std::size_t i = 0; i < s.infos.size(); ++i)
    if (s.infos[i].Answers(name)) return s.services[i].get();
  return nullptr;
}

ICoreServiceBase* Core::Slot(ServiceSlot slot) {
  CoreState& s = S();
  auto it = s.slots.find(slot);
  return it == s.slots.end() ? nullptr : s.services[it->second].get();
}

const std::vector<std::shared_ptr<ICoreServiceBase>>& Core::Services() { return S().services; }

// Empty until Initialize has worked out an order, and after a cyclic dependency.
std::vector<std::string> Core::InitializationOrder() {
  CoreState& s = S();
  std::vector<std::string> names;
  for (std::size_t i : s.order) names.push_back(s.infos[i].fullName);
  return names;
}

// The order matters: types are registered before services are looked up by name, and the
// configuration is loaded before the logger, whose loader asks for it.
void Core::StartAtProgramLoad() {
  RegisterFrameworkCoreTypes();
  ConfigTools::LoadConfig();
  Log::Logger();
  if (engine::Runtime::Exists()) Kovel::TesselHost::Ensure();
  auto node = Config().GetConfigNode<ServicesFacadeConfigNode>();
  if (node->initializeCoreAutomatically) Initialize();
}

void Core::StopAtProgramExit() {
  CoreState& s = S();
  // Instances are kept, so pointers to services stay valid after this call as far as the core is
  // concerned.
  if (s.initialized && !s.deinitializing) ShutDown(false);
}

// Drops the services without de-initialising them and without raising events or calling stored
// callbacks. The generation goes up rather than back to 1, so reports from dropped services cannot
// match a later round.
void Core::ResetForTests() {
  CoreState& s = S();
  s.initialized = s.initializing = s.deinitializing = s.shuttingDown = false;
  ++s.generation;
  s.services.clear();
  s.infos.clear();
  s.order.clear();
  s.slots.clear();
  s.ignoredFailures.clear();
  s.initCallback = nullptr;
  s.deinitCallback = nullptr;
  s.step = 0;
  s.waiting = s.pumping = false;
}

}  // namespace Norvel
