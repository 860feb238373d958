// The service core: creation, dependency order, cycles, failures and their marker, asynchronous services,
// de-initialisation, slots and the start at program load.
#include "FrameworkTestSupport.h"

#include "framework/core/ConfigTools.h"
#include "framework/core/Core.h"
#include "framework/core/LoggerConfigurator.h"
#include "framework/core/ServiceTypeRegistry.h"
#include "framework/core/ThreadUtility.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Norvel::Core;
using Norvel::ServiceTypeInfo;
using Norvel::ServiceTypeRegistry;

// One list shared by both service classes, so it shows the order of calls across services. Tests
// clear it between phases and TearDown empties it for the next test.
std::vector<std::string> gJournal;

enum class Outcome { Succeed, Fail, Throw };

class ScriptedService : public Norvel::CoreService {
 public:
  ScriptedService(std::string name, Outcome outcome) : name_(std::move(name)), outcome_(outcome) {}
  const std::string& name() const { return name_; }

 protected:
  // The journal line is written before the outcome takes effect, so a service that fails or throws
  // still appears as "init ...". A missing line therefore proves that the core never reached the
  // service.
  bool Initialize() override {
    gJournal.push_back("init " + name_);
    if (outcome_ == Outcome::Throw) throw std::runtime_error("broken " + name_);
    return outcome_ == Outcome::Succeed;
  }
  void Deinitialize() override { gJournal.push_back("deinit " + name_); }

 private:
  std::string name_;
  Outcome outcome_;
};

// Reports from a worker thread when the test says so.
class LaterService : public Norvel::AsyncCoreService {
 public:
  // Set by the constructor because the core creates the instance through the registry, not the
  // test. It does not keep the object alive, and TearDown sets it back to null.
  static inline LaterService* last = nullptr;
  LaterService() { last = this; }
  // The join means that the report has been made when this returns, but its handling still waits
  // in the main-thread queue. A test must run a frame before it can see the effect.
  void Report(bool ok) {
    std::thread([this, ok] { OnInitializationFinished(ok); }).join();
  }
  void ReportDeinit() {
    std::thread([this] { OnDeinitialized(); }).join();
  }

 protected:
  // The callback argument is left unused: completion is signalled only by Report, so the service
  // stays pending for as long as the test wants. Deinitialize works the same way with
  // ReportDeinit.
  void Initialize(Callback) override { gJournal.push_back("init Tests.Later"); }
  void Deinitialize(DoneCallback) override { gJournal.push_back("deinit Tests.Later"); }
};

class CoreServices : public framework_test::FrameworkTest {
 protected:
  // The registry and the configuration are shared by the whole process, so whatever a test
  // registered or patched has to be undone here, or later tests would create these services too.
  void TearDown() override {
    for (const auto& name : registered) ServiceTypeRegistry::Unregister(name);
    gJournal.clear();
    LaterService::last = nullptr;
    Norvel::ConfigTools::LoadConfig(true);
    FrameworkTest::TearDown();
  }
  void Add(ServiceTypeInfo info, Outcome outcome = Outcome::Succeed) {
    // The name is copied here and into the factory's capture below before info is moved into the
    // registry; after the move it could no longer be read.
    registered.push_back(info.fullName);
    info.create = [name = info.fullName, outcome] {
      return std::make_unique<ScriptedService>(name, outcome);
    };
    ServiceTypeRegistry::Register(std::move(info));
  }
  // Keeps only names that begin with "Tests." (rfind from position 0 matches nowhere else), so the
  // expectations hold whatever other services the core lists.
  std::vector<std::string> TestOrder() {
    std::vector<std::string> out;
    for (const auto& n : Core::InitializationOrder())
      if (n.rfind("Tests.", 0) == 0) out.push_back(n);
    return out;
  }
  // An empty result means that the callback had not run when Initialize returned, because the call
  // was refused. The callback refers to a local variable, so this helper is only for services that
  // finish synchronously; asynchronous tests keep their own result.
  std::optional<bool> InitializeNow() {
    std::optional<bool> result;
    Core::Initialize([&](bool ok) { result = ok; });
    return result;
  }

  // May hold a name more than once: the failure test adds the same two names in each of its five
  // cases, so TearDown unregisters them repeatedly.
  std::vector<std::string> registered;
};

// Registered as A, B, C, D. A requires the interface that B provides and B must follow C, which
// gives C, B, A; D has no ties and comes last. The name in initializeAfter that is not installed
// neither blocks B nor causes an error.
TEST_F(CoreServices, ServicesFollowWhatTheyRequireOrMustFollow) {
  Add({.fullName = "Tests.A", .required = {{"Tests.IB"}}});
  Add({.fullName = "Tests.B",
       .interfaces = {"Tests.IB"},
       .initializeAfter = {{"Tests.C", "Tests.NotInstalled"}}});
  Add({.fullName = "Tests.C"});
  Add({.fullName = "Tests.D"});
  int will = 0, succeeded = 0;
  // The events are static and outlive the test, while the handlers refer to local counters, so the
  // keys are kept to remove the handlers again.
  auto k1 = Core::WillInitialize.Add([&] { ++will; });
  auto k2 = Core::InitializationSucceeded.Add([&] { ++succeeded; });

  EXPECT_EQ(InitializeNow(), std::optional<bool>(true));
  Core::WillInitialize.Remove(k1);
  Core::InitializationSucceeded.Remove(k2);

  EXPECT_EQ(TestOrder(), (std::vector<std::string>{"Tests.C", "Tests.B", "Tests.A", "Tests.D"}));
  EXPECT_EQ(gJournal,
            (std::vector<std::string>{"init Tests.C", "init Tests.B", "init Tests.A", "init Tests.D"}));
  EXPECT_TRUE(Core::IsInitialized());
  EXPECT_FALSE(Core::IsInitializing());
  EXPECT_EQ(will, 1);
  EXPECT_EQ(succeeded, 1);
  EXPECT_TRUE(console().Contains("Will initialize service synchronously: Tests.A"));
  EXPECT_TRUE(console().Contains("Initialize service of type 'Tests.B'"));
  EXPECT_TRUE(console().Contains("'Norvel.Core' initialization finished with success."));
  EXPECT_TRUE(console().Errors().empty());

  // An interface name finds the service that implements it, just as the full type name would.
  auto* b = dynamic_cast<ScriptedService*>(Core::GetService("Tests.IB"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name(), "Tests.B");
  // All four services match this type. Tests.A is returned although it is initialised third, so
  // the order of creation decides here, not the order of initialisation.
  EXPECT_EQ(Core::GetService<ScriptedService>()->name(), "Tests.A");  // the first created
  EXPECT_EQ(Core::GetService<LaterService>(), nullptr);
}

// A requirement that nobody fulfils gives a warning, yet the service is still initialised and the
// core succeeds.
TEST_F(CoreServices, MissingRequiredServiceIsWarnedAbout) {
  Add({.fullName = "Tests.Needy", .required = {{"Tests.IMissing"}}});
  EXPECT_EQ(InitializeNow(), std::optional<bool>(true));
  EXPECT_TRUE(console().Contains("Service 'Tests.Needy' requires 'Tests.IMissing', which is not installed"));
}

// The cycle is closed by two different kinds of tie, required and initializeAfter, which shows
// that both count when the order is worked out.
TEST_F(CoreServices, ACycleFailsTheCore) {
  Add({.fullName = "Tests.A", .required = {{"Tests.B"}}});
  Add({.fullName = "Tests.B", .initializeAfter = {{"Tests.A"}}});
  int failed = 0;
  auto key = Core::InitializationFailed.Add([&] { ++failed; });
  EXPECT_EQ(InitializeNow(), std::optional<bool>(false));
  Core::InitializationFailed.Remove(key);
  EXPECT_EQ(failed, 1);
  EXPECT_FALSE(Core::IsInitialized());
  EXPECT_FALSE(Core::IsInitializing());
  // The cycle is found while ordering, before any service is initialised, so the journal has no
  // "init" line at all.
  EXPECT_TRUE(gJournal.empty());
  ASSERT_FALSE(console().Errors().empty());
  EXPECT_EQ(
      console().Errors()[0],
      "Core initialization failed. Cyclic dependency between services found. Tests.A -> Tests.B -> Tests.A");
  EXPECT_TRUE(console().Contains("'Norvel.Core' initialization finished with failure."));
}

// A failed service stops the core only if its registration carries the marker and the
// configuration does not list it as ignored. Returning false and throwing are treated alike.
TEST_F(CoreServices, AFailedServiceFailsTheCoreOnlyWithItsMarker) {
  struct Case {
    const char* name;
    Outcome outcome;
    bool marker;
    bool ignored;
    bool coreSucceeds;
  };
  const Case cases[] = {
      {"no marker", Outcome::Fail, false, false, true},
      {"marker", Outcome::Fail, true, false, false},
      {"marker, ignored", Outcome::Fail, true, true, true},
      {"throws with marker", Outcome::Throw, true, false, false},
      {"throws without marker", Outcome::Throw, false, false, true},
  };
  for (const auto& c : cases) {
    // After a case in which the core succeeded, another Initialize would be refused, so each case
    // begins with a reset core.
    Core::ResetForTests();
    gJournal.clear();
    console().Clear();
    // The empty list is patched in explicitly as well. Without it the entry from "marker, ignored"
    // would still apply to "throws with marker", and that case would succeed.
    Norvel::ConfigTools::ApplyPatch(
        c.ignored ? R"({"servicesFacade": {"ignoredInitializationFailureTypes": ["Tests.Fail"]}})"
                  : R"({"servicesFacade": {"ignoredInitializationFailureTypes": []}})",
        false);
    Add({.fullName = "Tests.Fail",
         .initialization = {.FailCoreInitializationOnServiceInitializationFail = c.marker}},
        c.outcome);
    // Serves as the probe for whether the core went on: it is ordered behind Tests.Fail but does
    // not require it, so it runs exactly when the failure is tolerated.
    Add({.fullName = "Tests.After", .initializeAfter = {{"Tests.Fail"}}});
    EXPECT_EQ(InitializeNow(), std::optional<bool>(c.coreSucceeds)) << c.name;
    EXPECT_EQ(Core::IsInitialized(), c.coreSucceeds) << c.name;
    const bool afterRan = std::find(gJournal.begin(), gJournal.end(), "init Tests.After") != gJournal.end();
    EXPECT_EQ(afterRan, c.coreSucceeds) << c.name;
    const bool fatalLine =
        console().Contains("Core initialization failed. Service that failed to initialize is 'Tests.Fail'");
    EXPECT_EQ(fatalLine, !c.coreSucceeds) << c.name;
    // The exception's text must reach the log even when the core carries on without the service.
    if (c.outcome == Outcome::Throw) {
      EXPECT_TRUE(console().Contains("broken Tests.Fail")) << c.name;
    }
  }
}

TEST_F(CoreServices, AsynchronousServiceIsWaitedFor) {
  // Add would install a ScriptedService factory, so this service is registered directly and its
  // name noted by hand for TearDown.
  registered.push_back("Tests.Later");
  ServiceTypeRegistry::RegisterService<LaterService>({.fullName = "Tests.Later"});
  Add({.fullName = "Tests.Next", .initializeAfter = {{"Tests.Later"}}});
  // Lives in the test body because the callback runs during a later frame, long after Initialize
  // has returned.
  std::optional<bool> result;
  Core::Initialize([&](bool ok) { result = ok; });
  ASSERT_NE(LaterService::last, nullptr);
  int serviceSucceeded = 0;
  // The handler can still be added after Initialize has returned, since the service has not
  // reported yet.
  LaterService::last->InitializationSucceeded.Add([&] { ++serviceSucceeded; });
  EXPECT_TRUE(console().Contains("Will initialize service asynchronously: Tests.Later"));
  EXPECT_TRUE(Core::IsInitializing());
  EXPECT_EQ(gJournal, std::vector<std::string>{"init Tests.Later"});

  LaterService::last->Report(true);  // from a worker: handed to the main thread
  // The worker has reported and ended, but Tests.Next has not started: the core continues on the
  // main thread, not on the thread that reported.
  EXPECT_EQ(gJournal.size(), 1u);
  rt->Frames(1);  // the frame host drains the queue
  EXPECT_EQ(serviceSucceeded, 1);
  EXPECT_EQ(gJournal, (std::vector<std::string>{"init Tests.Later", "init Tests.Next"}));
  EXPECT_EQ(result, std::optional<bool>(true));

  // A second report of the same round changes nothing.
  LaterService::last->Report(false);
  // Runs a frame so that the late failure would be handled before the check if it were accepted.
  rt->Frames(1);
  EXPECT_TRUE(LaterService::last->IsInitialized());

  // De-initialisation in reverse order, waiting for the asynchronous one.
  gJournal.clear();
  bool deinitialized = false;
  Core::Deinitialize([&] { deinitialized = true; });
  EXPECT_TRUE(Core::IsDeinitializing());
  console().Clear();
  // Refused because the first round still waits for Tests.Later. The refusal leaves that round and
  // its callback untouched.
  Core::Deinitialize();
  EXPECT_EQ(console().Errors(),
            std::vector<std::string>{"Core is being deinitialized. Cannot start another "
                                     "deinitialization process until current one is finished."});
  // Tests.Next ends synchronously, so Tests.Later is asked at once as well. Only its answer is
  // outstanding, which is why the callback has not run yet.
  EXPECT_EQ(gJournal, (std::vector<std::string>{"deinit Tests.Next", "deinit Tests.Later"}));
  EXPECT_FALSE(deinitialized);
  LaterService::last->ReportDeinit();
  rt->Frames(1);
  EXPECT_TRUE(deinitialized);
  EXPECT_FALSE(Core::IsInitialized());
}

TEST_F(CoreServices, RefusalsAndDeinitializationInReverseOrder) {
  Add({.fullName = "Tests.First"});
  Add({.fullName = "Tests.Second", .required = {{"Tests.First"}}});
  Core::Deinitialize();
  EXPECT_EQ(console().Errors(),
            std::vector<std::string>{"Cannot start deinitialization process until Core is initialized."});
  ASSERT_EQ(InitializeNow(), std::optional<bool>(true));
  console().Clear();
  // A refused call does not invoke its callback. The result is therefore empty, which differs from
  // false, the answer of an initialisation that ran and failed.
  EXPECT_EQ(InitializeNow(), std::nullopt);
  EXPECT_EQ(console().Errors(),
            std::vector<std::string>{
                "Core is already initialized. Cannot initialize it again until it's deinitialized."});

  gJournal.clear();
  console().Clear();
  std::vector<std::string> events;
  auto k1 = Core::WillDeinitialize.Add([&] { events.push_back("will"); });
  auto k2 = Core::Deinitialized.Add([&] { events.push_back("done"); });
  Core::Deinitialize([&] { events.push_back("callback"); });
  Core::WillDeinitialize.Remove(k1);
  Core::Deinitialized.Remove(k2);
  // The caller's own callback comes after the Deinitialized event, so event handlers have finished
  // by the time the caller continues.
  EXPECT_EQ(events, (std::vector<std::string>{"will", "done", "callback"}));
  EXPECT_EQ(gJournal, (std::vector<std::string>{"deinit Tests.Second", "deinit Tests.First"}));
  EXPECT_TRUE(console().Contains("Deinitializing Core class of type 'Norvel.Core'"));
  EXPECT_TRUE(console().Contains("Deinitialize service of type 'Tests.Second'"));
  EXPECT_FALSE(Core::IsInitialized());

  // Initialising again reuses the instances; shutting down with clearing drops them.
  auto* before = Core::GetService("Tests.First");
  EXPECT_EQ(InitializeNow(), std::optional<bool>(true));
  // Comparing addresses is enough: de-initialising keeps the instances, and the second round
  // initialises the same objects.
  EXPECT_EQ(Core::GetService("Tests.First"), before);
  bool shutDown = false;
  // Both services end synchronously, so the callback has run before ShutDown returns. The pointer
  // kept in before must not be used after this, as the instances are dropped.
  Core::ShutDown(true, [&] { shutDown = true; });
  EXPECT_TRUE(shutDown);
  EXPECT_TRUE(Core::IsShuttingDown());
  EXPECT_EQ(Core::GetService("Tests.First"), nullptr);
}

TEST_F(CoreServices, InitializingTwiceWhileInProgressIsRefused) {
  registered.push_back("Tests.Later");
  ServiceTypeRegistry::RegisterService<LaterService>({.fullName = "Tests.Later"});
  // Must outlive the pending initialisation, because the shutdown below still writes to it through
  // the callback.
  std::optional<bool> result;
  Core::Initialize([&](bool ok) { result = ok; });
  console().Clear();
  Core::Initialize();
  EXPECT_EQ(console().Errors(),
            std::vector<std::string>{
                "Core is in process of initialization. Cannot Initialize it again until current "
                "initialization process fails or until it's deinitialized."});

  // Shutting down abandons the initialisation; the late report is ignored.
  Core::ShutDown(false);
  // The shutdown answers the waiting callback with false, so whoever started the initialisation is
  // not left without a result.
  EXPECT_EQ(result, std::optional<bool>(false));
  EXPECT_FALSE(Core::IsInitializing());
  LaterService::last->Report(true);
  rt->Frames(1);
  EXPECT_FALSE(Core::IsInitialized());
}

TEST_F(CoreServices, SlotsFromTheServicesConfig) {
  // The type key links the interface to the configuration entry "storeServiceType" and names the
  // type to use when that entry is empty.
  ServiceTypeRegistry::RegisterInterface(
      {.fullName = "Tests.IStore",
       .typeKey = {.TypeKey = "storeServiceType", .DefaultType = "Tests.DefaultStore"}});
  // Interfaces are unregistered by name like services, so this one joins the list for TearDown.
  registered.push_back("Tests.IStore");
  Add({.fullName = "Tests.DefaultStore", .interfaces = {"Tests.IStore"}});
  Add({.fullName = "Tests.OtherStore", .interfaces = {"Tests.IStore"}});
  Add({.fullName = "Tests.NotAStore"});

  // Empty entry: the interface's default type; the other implementation is not created.
  ASSERT_EQ(InitializeNow(), std::optional<bool>(true));
  auto* store = dynamic_cast<ScriptedService*>(Core::Slot(Norvel::ServiceSlot::Store));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->name(), "Tests.DefaultStore");
  // Two services implement the interface, but only the one chosen for the slot gets an instance.
  EXPECT_EQ(Core::GetService("Tests.OtherStore"), nullptr);

  // The logger configurator from the shipped configuration hands out the logger's node.
  auto* configurator = dynamic_cast<Norvel::FilteredLoggerConfigurator::ILoggerConfiguratorService*>(
      Core::Slot(Norvel::ServiceSlot::LoggerConfigurator));
  ASSERT_NE(configurator, nullptr);
  EXPECT_NE(configurator->LoggerOutputConfig(), nullptr);

  // A null expectedStore means that the slot stays empty; a null error means that the case expects
  // no particular error.
  struct Case {
    const char* entry;
    const char* expectedStore;
    const char* error;
  };
  const Case cases[] = {
      {"Tests.OtherStore", "Tests.OtherStore", nullptr},
      {"Tests.NotAStore", nullptr,
       "'Tests.NotAStore' is not an implementation of 'Tests.IStore'. Invalid 'Services Facade Config'."},
      {"Tests.Unknown", nullptr,
       "Service type 'Tests.Unknown' named by 'storeServiceType' is not registered. Invalid 'Services Facade "
       "Config'."},
  };
  for (const auto& c : cases) {
    // The registrations survive the reset, so the cases only swap the configuration entry. An
    // entry of the wrong type and one that is unknown each leave the slot empty with their own
    // message.
    Core::ResetForTests();
    console().Clear();
    Norvel::ConfigTools::ApplyPatch(
        std::string(R"({"servicesFacade": {"servicesConfig": {"storeServiceType": ")") + c.entry + "\"}}}",
        false);
    InitializeNow();
    auto* s = dynamic_cast<ScriptedService*>(Core::Slot(Norvel::ServiceSlot::Store));
    // Null on either side becomes an empty string, so an empty slot can be compared with a missing
    // expectation.
    EXPECT_EQ(s ? s->name() : std::string(), c.expectedStore ? c.expectedStore : "") << c.entry;
    if (c.error) {
      EXPECT_EQ(console().Errors(), std::vector<std::string>{c.error}) << c.entry;
    }
  }
}

TEST_F(CoreServices, StartsAtProgramLoadWhenConfigured) {
  Add({.fullName = "Tests.Auto"});
  Core::StartAtProgramLoad();  // the shipped configuration sets initializeCoreAutomatically
  // Tests.Auto is synchronous, so the core is ready as soon as the start returns and no frame is
  // needed.
  EXPECT_TRUE(Core::IsInitialized());
  EXPECT_NE(Core::GetService("Tests.Auto"), nullptr);
  Core::StopAtProgramExit();
  EXPECT_FALSE(Core::IsInitialized());

  Core::ResetForTests();
  Norvel::ConfigTools::ApplyPatch(R"({"servicesFacade": {"initializeCoreAutomatically": false}})", false);
  Core::StartAtProgramLoad();
  EXPECT_FALSE(Core::IsInitialized());
  // Checked as well because a start that was merely waiting for something would also report
  // IsInitialized as false.
  EXPECT_FALSE(Core::IsInitializing());
}

}  // namespace
