// Base classes of the framework's services. The service core (Core.h) creates every registered service,
// orders them by their dependencies and initialises them one at a time; each waits for the one before
// it to report.
//
//   class ConsentService final : public Norvel::CoreService, public IConsentService {
//    protected:
//     bool Initialize() override { ...; return true; }     // false (or an exception) reports failure
//     void Deinitialize() override { ... }
//   };
//
//   class AssetsService final : public Norvel::AsyncCoreService, public IAssetsService {
//    protected:
//     void Initialize(Callback done) override { StartHousekeeping([done](bool ok) { done(ok); }); }
//   };
#pragma once

#include "engine/core/Event.h"

#include <functional>
#include <memory>

namespace Norvel {

class Core;

class ICoreServiceBase {
 public:
  virtual ~ICoreServiceBase() = default;
  virtual bool IsInitialized() const = 0;
  virtual bool IsAsynchronous() const = 0;

 protected:
  friend struct CoreAccess;
  // The core's entry points. `done` is called exactly once, on the main thread.
  virtual void RunInitialize(std::function<void(bool)> done) = 0;
  virtual void RunDeinitialize(std::function<void()> done) = 0;
};

// A service that initialises synchronously.
class CoreService : public ICoreServiceBase {
 public:
  bool IsInitialized() const override { return initialized_; }
  bool IsAsynchronous() const final { return false; }

 protected:
  // Returns whether the service is ready; an exception counts as failure and is logged.
  virtual bool Initialize() { return true; }
  virtual void Deinitialize() {}

 private:
  void RunInitialize(std::function<void(bool)> done) final;
  void RunDeinitialize(std::function<void()> done) final;
  bool initialized_ = false;
};

// A service whose initialisation or de-initialisation finishes later (a download, a native answer).
class AsyncCoreService : public ICoreServiceBase {
 public:
  using Callback = std::function<void(bool)>;
  using DoneCallback = std::function<void()>;

  AsyncCoreService();
  ~AsyncCoreService() override;

  bool IsInitialized() const override { return initialized_; }
  bool IsAsynchronous() const final { return true; }

  engine::Event<> WillInitialize;
  engine::Event<> InitializationSucceeded;
  engine::Event<> InitializationFailed;
  engine::Event<> WillDeinitialize;
  engine::Event<> Deinitialized;

 protected:
  // Start the work and report once, from any thread: call `callback(ok)` or OnInitializationFinished(ok).
  // The default reports success at once.
  virtual void Initialize(Callback callback) { callback(true); }
  // Report once through `callback()` or OnDeinitialized(). The default reports at once.
  virtual void Deinitialize(DoneCallback callback) { callback(); }

  // Later reports of the same round are ignored; reports from other threads are handed to the main thread.
  void OnInitializationFinished(bool success);
  void OnDeinitialized();

 private:
  void RunInitialize(std::function<void(bool)> done) final;
  void RunDeinitialize(std::function<void()> done) final;
  void FinishInitialization(bool success);
  void FinishDeinitialization();

  bool initialized_ = false;
  std::function<void(bool)> initDone_;
  std::function<void()> deinitDone_;
  std::shared_ptr<int> alive_;  // reports arriving after destruction find it expired
};

}  // namespace Norvel
