// Shared set-up of the privacy tests: a headless engine, the framework core with the privacy types and the
// desktop stand-ins registered, a configuration given as JSON text, and scripted consent views and a
// save-counting status store for observing the consent service.
#pragma once

#include "support/TestRuntime.h"

#include "engine/core/Settings.h"
#include "engine/core/Task.h"
#include "framework/core/Config.h"
#include "framework/core/ConfigTools.h"
#include "framework/core/Core.h"
#include "framework/core/FrameworkCore.h"
#include "framework/core/ServiceTypeRegistry.h"
#include "framework/core/TesselHost.h"
#include "framework/core/ThreadUtility.h"
#include "framework/privacy/ConsentService.h"
#include "framework/privacy/ConsentType.h"
#include "framework/privacy/IConsentService.h"
#include "framework/privacy/IConsentView.h"
#include "framework/privacy/PrivacyRegistration.h"
#include "framework/privacy/PrivacyTypeRegistry.h"
#include "framework/privacy/SettingsConsentStatusData.h"
#include "platform/standins/privacy/NativeAdvertisementsStandIn.h"
#include "platform/standins/privacy/PrivacyPopupStandIn.h"
#include "platform/standins/privacy/PrivacyStandIns.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace privacy_test {

using Norvel::Privacy::ConsentState;
using Norvel::Privacy::ConsentStatus;
using Norvel::Privacy::ConsentType;
using Norvel::Privacy::ConsentViewResult;

// What the scripted views were shown, in order.
struct ViewLog {
  std::vector<std::string> shown;                // view names
  std::vector<std::vector<ConsentState>> given;  // the states each was shown with
};
inline ViewLog& Views() {
  static ViewLog log;
  return log;
}

// How a scripted view behaves. Default: supports everything and grants what it is shown.
struct ViewScript {
  ConsentType supported = ConsentType::All;
  std::function<ConsentViewResult(std::vector<ConsentState>)> answer;
  std::optional<engine::TaskCompletionSource<bool>> gate;  // set: the view waits for it before answering
};
inline std::map<std::string, ViewScript>& Scripts() {
  static std::map<std::string, ViewScript> scripts;
  return scripts;
}

inline ConsentViewResult GrantAll(std::vector<ConsentState> states) {
  for (auto& s : states) s.ConsentStatus = ConsentStatus::Granted;
  return ConsentViewResult::FromStates(std::move(states));
}
inline ConsentViewResult DenyAll(std::vector<ConsentState> states) {
  for (auto& s : states) s.ConsentStatus = ConsentStatus::Denied;
  return ConsentViewResult::FromStates(std::move(states));
}

class ScriptedView final : public Norvel::Privacy::IConsentView {
 public:
  explicit ScriptedView(std::string name) : name_(std::move(name)) {}
  ConsentType SupportedConsentTypes() const override { return Scripts()[name_].supported; }
  engine::Task<ConsentViewResult> Show(std::vector<ConsentState> states) override {
    Views().shown.push_back(name_);
    Views().given.push_back(states);
    ViewScript& script = Scripts()[name_];
    if (script.gate) {
      auto gate = *script.gate;
      co_await gate.GetTask();
    }
    co_return script.answer ? script.answer(std::move(states)) : GrantAll(std::move(states));
  }

 private:
  std::string name_;
};

// The settings store, counting its saves.
inline int& SaveCount() {
  static int count = 0;
  return count;
}
class CountingStore final : public Norvel::Privacy::IConsentStatusData {
 public:
  engine::Task<void> WaitForInitialization() override { return inner_.WaitForInitialization(); }
  ConsentStatus GetConsentStatus(ConsentType t) override { return inner_.GetConsentStatus(t); }
  void SetConsentStatus(ConsentType t, ConsentStatus s) override { inner_.SetConsentStatus(t, s); }
  engine::Task<bool> SaveConsentStatuses() override {
    ++SaveCount();
    return inner_.SaveConsentStatuses();
  }

 private:
  Norvel::Privacy::SettingsConsentStatusData inner_;
};

inline constexpr const char* kCountingStore = "Test.CountingStore";

class PrivacyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Norvel::Core::ResetForTests();
    Norvel::Utility::ThreadUtility::ResetForTests();
    Norvel::Utility::ThreadUtility::SetMainThreadId();
    Norvel::RegisterFrameworkCoreTypes();
    Norvel::Privacy::RegisterPrivacyTypes();
    platform::standins::RegisterPrivacyStandIns();
    Norvel::Privacy::PrivacyPlatform::SetCurrent(std::string(Norvel::Privacy::PrivacyPlatform::kAndroid));
    platform::standins::PrivacyPopupStandIn::Reset();
    platform::standins::NativeAdvertisementsStandIn::Configure({});
    Views() = {};
    Scripts().clear();
    SaveCount() = 0;
    for (const char* name :
         {"Test.PrivacyView", "Test.LateView", "Test.ErrorView", "Test.NarrowView", "Test.ManagementView"}) {
      Norvel::Privacy::FactoryRegistry<Norvel::Privacy::IConsentView>::Register(
          {name, {}, {}, [n = std::string(name)] { return std::make_unique<ScriptedView>(n); }});
    }
    Norvel::Privacy::FactoryRegistry<Norvel::Privacy::IConsentStatusData>::Register<CountingStore>(
        kCountingStore);
  }

  void TearDown() override {
    Norvel::Core::ResetForTests();
    platform::standins::NativeAdvertisementsStandIn::Shutdown();
    platform::standins::PrivacyPopupStandIn::Reset();
    Norvel::Privacy::PrivacyPlatform::SetCurrent(std::string(Norvel::Privacy::PrivacyPlatform::kAndroid));
    Scripts().clear();
  }

  // Replaces the framework configuration. Every severity is logged, whatever the logger node of an
  // earlier configuration said: the tests read the info lines.
  void LoadConfig(const std::string& json) {
    nlohmann::json root = nlohmann::json::parse(json);
    if (!root.contains("logger"))
      root["logger"] = {
          {"releaseBuildFilterSettings", {{"typeFilter", 2147483647}, {"autogenerateCategories", false}}}};
    ASSERT_TRUE(Norvel::Core::Config().LoadFromText(root.dump(), "test config"));
  }

  // One frame, after the stand-in's worker thread delivered what it was asked for.
  void Frame() {
    platform::standins::NativeAdvertisementsStandIn::Instance()->WaitForAnswers();
    Norvel::Kovel::TesselHost::Ensure();  // drains the framework's main-thread queue every frame
    rt.Frames(1);
  }
  bool PumpUntil(const std::function<bool()>& done, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }

  void StartCore() {
    std::optional<bool> result;
    Norvel::Core::Initialize([&](bool ok) { result = ok; });
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); })) << "the core never finished initialising";
    ASSERT_TRUE(*result);
    // Settles the request made at initialisation (and with it the first advertising-identifier answer), so
    // that tests start from a quiet service.
    if (auto* consent = Norvel::Core::GetService<Norvel::Privacy::ConsentService>()) {
      ASSERT_TRUE(PumpUntil([consent] { return !consent->IsAskingAutomatically(); }));
    }
  }

  Norvel::Privacy::IConsentService& Consent() {
    auto* consent = Norvel::Core::GetService<Norvel::Privacy::IConsentService>();
    EXPECT_NE(consent, nullptr);
    return *consent;
  }

  // Starts the task and runs frames until it is done; its result.
  template <class T>
  T Await(engine::Task<T> task, int maxFrames = 600) {
    task.Start();
    EXPECT_TRUE(PumpUntil([&] { return task.IsDone(); }, maxFrames)) << "the task never completed";
    return task.Result();
  }

  // Console lines (the framework's log goes there) containing `text`.
  int CountLines(std::string_view text) const {
    int n = 0;
    for (const auto& line : rt.console.lines())
      if (line.text.find(text) != std::string::npos) ++n;
    return n;
  }
  bool Logged(std::string_view text) const { return CountLines(text) > 0; }

  test_support::TestRuntime rt;
};

// Records (type, status) notices of the consent service.
struct ChangeRecorder {
  std::vector<std::pair<ConsentType, ConsentStatus>> changes;
  engine::HandlerKey key;
  Norvel::Privacy::IConsentService* service = nullptr;
  void Attach(Norvel::Privacy::IConsentService& s) {
    service = &s;
    key =
        s.ConsentStatusChanged.Add([this](ConsentType t, ConsentStatus st) { changes.emplace_back(t, st); });
  }
  ~ChangeRecorder() {
    if (service && Norvel::Core::GetService<Norvel::Privacy::IConsentService>() == service)
      service->ConsentStatusChanged.Remove(key);
  }
};

}  // namespace privacy_test
