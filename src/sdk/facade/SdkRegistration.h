// How the application brings the SDK in: its types and desktop stand-ins, its start (after the framework
// core has started), and the play options of its stand-ins.
#pragma once

#include "sdk/facade/InAppPurchasesService.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Tarvik::HyperCasual {

// The crash-reporter service and the stand-ins of the native plug-ins the SDK calls. Idempotent.
void RegisterSdkTypes();

// StartQXSDK, and the scripted background periods of a headless run (`--background-at`).
void StartSdk();
// The end of the run: the SDK and the stand-ins' per-run state (consent, held events, fetch times) go.
void StopSdk();

// When the application goes to the background and for how long, in engine seconds since the start.
struct BackgroundPeriod {
  double at = 0;
  double duration = 0;
};
// "SECONDS:DURATION[,SECONDS:DURATION...]"; false with `error` naming the bad part.
bool ParseBackgroundPeriods(const std::string& text, std::vector<BackgroundPeriod>& periods,
                            std::string& error);
void SetBackgroundScript(std::vector<BackgroundPeriod> periods);

// Store purchases a headless run announces through the desktop store: at engine seconds since the start.
struct ScriptedPurchase {
  double at = 0;
  std::string productId;
  Norvel::InAppPurchases::ProductType type = Norvel::InAppPurchases::ProductType::Consumable;
};
// "SECONDS:PRODUCT:consumable|nonconsumable|subscription[,...]"; false with `error` naming the bad part.
bool ParseScriptedPurchases(const std::string& text, std::vector<ScriptedPurchase>& purchases, std::string& error);

struct SdkPlayOption {
  std::string name;
  std::string help;
  std::function<std::string(const std::string& value)> apply;  // an error text, "" when fine
  bool isFlag = false;
};
// --background-at, --remote-config, --no-google-services, --conversion-data, --conversion-after,
// --purchase-at.
std::vector<SdkPlayOption> SdkPlayOptions();

}  // namespace Tarvik::HyperCasual
