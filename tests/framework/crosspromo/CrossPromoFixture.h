// Shared set-up of the cross-promotion tests: a headless engine, the framework core with the assets,
// privacy and cross-promotion services, the desktop web views, a local Vopa server serving the sample
// creatives, and an address opener that records instead of opening.
#pragma once

#include "framework/FrameworkReset.h"
#include "support/TestRuntime.h"

#include "engine/core/Application.h"
#include "engine/core/Settings.h"
#include "framework/assets/AssetsService.h"
#include "framework/core/Application.h"
#include "framework/core/Config.h"
#include "framework/core/ConfigTools.h"
#include "framework/core/Core.h"
#include "framework/core/Exceptions.h"
#include "framework/core/TesselHost.h"
#include "framework/crosspromo/CrossPromoService.h"
#include "framework/privacy/ConsentStatusDataUtility.h"
#include "framework/privacy/ConsentType.h"
#include "framework/privacy/IConsentService.h"
#include "framework/privacy/PrivacyRegistration.h"
#include "framework/privacy/PrivacyTypeRegistry.h"
#include "platform/standins/crosspromo/WebViewStandIns.h"
#include "platform/standins/privacy/NativeAdvertisementsStandIn.h"
#include "platform/standins/privacy/PrivacyStandIns.h"
#include "vopa/VopaDevServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace crosspromo_test {

using Norvel::CrossPromo::AdUnit;
using Norvel::CrossPromo::CrossPromoService;
using Norvel::Privacy::ConsentStatus;
using Norvel::Privacy::ConsentType;

inline std::vector<std::string>& OpenedUrls() {
  static std::vector<std::string> urls;
  return urls;
}

class CrossPromoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_test::ResetFrameworkState();
    Norvel::Exceptions::SetThrowExceptions(false);
    Norvel::Assets::RegisterAssetsTypes();
    Norvel::Privacy::RegisterPrivacyTypes();
    Norvel::Privacy::PrivacyPlatform::SetCurrent(std::string(Norvel::Privacy::PrivacyPlatform::kAndroid));
    CrossPromoService::SetCreatedAutomatically(true);
    Norvel::CrossPromo::RegisterCrossPromoTypes();
    platform::standins::RegisterPrivacyStandIns();
    platform::standins::NativeAdvertisementsStandIn::Configure({});
    platform::standins::WebViewStandIns::Register();
    platform::standins::WebViewStandIns::Configure({});
    OpenedUrls().clear();
    engine::Application::SetUrlOpener([](const std::string& url) {
      OpenedUrls().push_back(url);
      return true;
    });
    Norvel::Kovel::TesselHost::Ensure();
    vopa = std::make_unique<tools::VopaDevServer>(tools::VopaServerOptions{
        .creativesDir = SANDBASH_SOURCE_CREATIVES_DIR, .log = [](const std::string&) {}});
    std::string error;
    ASSERT_TRUE(vopa->Start(error)) << error;
  }

  void TearDown() override {
    // Creative downloads still running would end after the service is gone; let them finish first.
    if (auto* service = Norvel::Core::GetService<CrossPromoService>())
      PumpUntil([service] {
        return service->Downloads().ActiveDownloads() == 0 && service->Downloads().PendingCount() == 0;
      });
    Norvel::Core::ResetForTests();
    platform::standins::NativeAdvertisementsStandIn::Shutdown();
    engine::Application::SetUrlOpener(nullptr);
    vopa.reset();
  }

  // Stores a consent status as the consent service will read it at start.
  void StoreConsent(ConsentType type, ConsentStatus status) {
    engine::Settings::SetInt(Norvel::Privacy::ConsentStatusDataUtility::GetConsentStatusPrefKey(type),
                             static_cast<int>(status));
  }

  // The configuration: no consent views, the Vopa source pointed at the local server; `vopaNode` and
  // `crossPromo` are merged into the defaults.
  std::string Config(const nlohmann::json& vopaNode = nlohmann::json::object(),
                     const nlohmann::json& crossPromo = nlohmann::json::object()) const {
    nlohmann::json root;
    root["logger"] = {{"releaseBuildFilterSettings", {{"typeFilter", 2147483647}, {"autogenerateCategories", false}}}};
    root["consent"] = {{"consentTypeViewConfigurations", nlohmann::json::array()},
                       {"consentStatusDataTypeName", "Norvel.Privacy.SettingsConsentStatusData"}};
    root["CoreAssets"] = {{"timeout", 5000}};
    nlohmann::json cp = {{"waterfallsSource", "Norvel.CrossPromo.Vopa.VopaWaterfallSource"}};
    cp.update(crossPromo);
    root["CrossPromo"] = cp;
    nlohmann::json v = {{"serviceUrl", vopa->BaseUrl()}, {"bannerHtmlContainer", vopa->BaseUrl() + "creatives/banner.html"}};
    v.update(vopaNode);
    root["CrossPromo.Vopa"] = v;
    return root.dump();
  }

  CrossPromoService& Start(const std::string& config) {
    EXPECT_TRUE(Norvel::Core::Config().LoadFromText(config, "test config"));
    std::optional<bool> result;
    Norvel::Core::Initialize([&](bool ok) { result = ok; });
    EXPECT_TRUE(PumpUntil([&] { return result.has_value(); }));
    auto* service = Norvel::Core::GetService<CrossPromoService>();
    if (!service) throw std::runtime_error("the cross-promotion service was not created");
    return *service;
  }

  void Frame() {
    platform::standins::NativeAdvertisementsStandIn::Instance()->WaitForAnswers();
    rt.Frames(1);
  }
  // Frames until `done`, for at most 20 s of wall time: HTTP answers arrive on the transfer thread, so
  // frames are interleaved with short sleeps that give them time on a loaded machine.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
      if (done()) return true;
      Frame();
      if (i % 4 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  int CountLines(std::string_view text) const {
    int n = 0;
    for (const auto& line : rt.console.lines())
      if (line.text.find(text) != std::string::npos) ++n;
    return n;
  }
  bool Logged(std::string_view text) const { return CountLines(text) > 0; }
  std::vector<nlohmann::json> QueueBodies() const {
    std::vector<nlohmann::json> out;
    for (const auto& r : vopa->Received())
      if (r.path == "/api/queue") out.push_back(nlohmann::json::parse(r.body));
    return out;
  }
  int Requests(std::string_view prefix) const {
    int n = 0;
    for (const auto& r : vopa->Received())
      if (r.path.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  test_support::TestRuntime rt;
  std::unique_ptr<tools::VopaDevServer> vopa;
};

}  // namespace crosspromo_test
