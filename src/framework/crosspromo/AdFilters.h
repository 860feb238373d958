// The installed-app filter: a creative promoting an app the device already has is not shown. The
// package manager is the engine activity's, reached through the Java bridge; any failure of that query
// lets the creative through. EditorAdFilter lets everything through (for running inside an editor).
#pragma once

#include "framework/crosspromo/IAdFilter.h"

#include <string_view>

namespace Norvel::CrossPromo {

class LocalAdFilter final : public IAdFilter {
 public:
  // The engine's activity class and its static field holding the running activity.
  static constexpr std::string_view kActivityClass = "com.sandbash.engine.EngineActivity";
  static constexpr std::string_view kCurrentActivityField = "currentActivity";

  void Initialize() override {}
  void Deinitialize() override {}
  bool CanShowAd(const AdFilterArgs& args) override;
};

class EditorAdFilter final : public IAdFilter {
 public:
  void Initialize() override {}
  void Deinitialize() override {}
  bool CanShowAd(const AdFilterArgs&) override { return true; }
};

}  // namespace Norvel::CrossPromo
