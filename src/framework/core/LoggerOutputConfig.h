// Configurations of the logger: each pairs an output kind with a severity mask and category rules.
#pragma once

#include "framework/core/CategoryConfig.h"
#include "framework/core/Severity.h"

#include <string>
#include <string_view>
#include <vector>

namespace Norvel::FilteredLogger::Config {

class ILoggerOutputConfig {
 public:
  virtual ~ILoggerOutputConfig() = default;
  // The rules; nullptr when the configuration has none.
  virtual const std::vector<CategoryConfig>* Categories() = 0;
  virtual Severity TypeFilter() const = 0;
  // Full name of the output kind to create ("Norvel.FilteredLogger.Output.KovelOutput").
  virtual std::string OutputProviderType() const = 0;
  // True: while this configuration is loaded the built-in console entry is left out.
  virtual bool DisableBuiltInOutput() const = 0;
  // Full type name, for messages.
  virtual std::string ConfigTypeName() const = 0;
};

// The built-in configuration: the engine console, everything passes, no rules.
class DefaultOutputConfig final : public ILoggerOutputConfig {
 public:
  std::string outputProviderType = "Norvel.FilteredLogger.Output.KovelOutput";
  Severity typeFilter = kEverySeverity;

  const std::vector<CategoryConfig>* Categories() override { return nullptr; }
  Severity TypeFilter() const override { return typeFilter; }
  std::string OutputProviderType() const override { return outputProviderType; }
  bool DisableBuiltInOutput() const override { return false; }
  std::string ConfigTypeName() const override { return "Norvel.FilteredLogger.Config.DefaultOutputConfig"; }
};

// A configuration given as plain values (programs and tests that build filters in code).
class OutputConfig final : public ILoggerOutputConfig {
 public:
  std::string outputProviderType = "Norvel.FilteredLogger.Output.KovelOutput";
  Severity typeFilter = kEverySeverity;
  std::vector<CategoryConfig> categories;
  bool disableBuiltInOutput = false;

  const std::vector<CategoryConfig>* Categories() override { return &categories; }
  Severity TypeFilter() const override { return typeFilter; }
  std::string OutputProviderType() const override { return outputProviderType; }
  bool DisableBuiltInOutput() const override { return disableBuiltInOutput; }
  std::string ConfigTypeName() const override { return "Norvel.FilteredLogger.Config.OutputConfig"; }
};

}  // namespace Norvel::FilteredLogger::Config
