// Installed-app checks and the device's country, created by the start-up on the facade's children
// "WhitelistMechanism" and "DeviceRegionMechanism".
#pragma once

#include "engine/core/Component.h"

#include <array>
#include <string>
#include <string_view>

namespace Tarvik::HyperCasual {

class WhitelistMechanism final : public engine::Component {
 public:
  static constexpr const char* kObjectName = "WhitelistMechanism";
  static constexpr std::array<const char*, 4> kFacebookPackages = {"com.facebook.katana", "com.facebook.lite",
                                                                   "com.facebook.orca", "com.facebook.mlite"};
  static inline WhitelistMechanism* instance = nullptr;

  void OnDestroy() override;
  bool IsFbInstalled() const;
  // The current activity's package manager has a launch intent for the package.
  static bool HasApp(const std::string& package);
};

class DeviceRegionMechanism final : public engine::Component {
 public:
  static constexpr const char* kObjectName = "DeviceRegionMechanism";

  // The native utility plug-in's three-letter country, upper-cased, as its two-letter code; empty when
  // the plug-in gives none or a code that is not a country.
  std::string GetDeviceLocalization() const;
  // Alpha-3 to alpha-2 (ISO 3166-1); empty for an unknown code.
  static std::string Alpha3ToAlpha2(std::string_view alpha3);
};

}  // namespace Tarvik::HyperCasual
