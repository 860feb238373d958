// The logger's configuration from the framework configuration: the "logger" node, the loader that hands
// it to the logger and follows its updates, and the configurator service.
//
//   "logger": {
//     "releaseBuildFilterSettings": {"outputType": "Norvel.FilteredLogger.Output.KovelOutput",
//                                    "typeFilter": 2147483647, "autogenerateCategories": true},
//     "customCategories": [{"category": "Norvel.Assets", "logTypeFilter": 6, "minimumPriority": 0}],
//     "groupedCategories": [{"name": "Ads", "categories": [...]}]
//   }
#pragma once

#include "framework/core/CategoryConfig.h"
#include "framework/core/ConfigNode.h"
#include "framework/core/CoreService.h"
#include "framework/core/LoggerOutputConfig.h"
#include "framework/core/LoggerOutputConfigLoader.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel::FilteredLoggerConfigurator {

using FilteredLogger::Severity;
using FilteredLogger::Config::CategoryConfig;

struct BuildFilterSettings {
  std::string outputType = "Norvel.FilteredLogger.Output.KovelOutput";
  Severity typeFilter = FilteredLogger::kEverySeverity;
  bool autogenerateCategories = true;
  void Describe(ConfigFields& f);
};

struct CategoryGroup {
  bool disableNameChanges = true;
  bool disableCategoriesChanges = false;
  std::string name;
  std::vector<CategoryConfig> categories;
  void Describe(ConfigFields& f);
};

class LoggerConfiguratorConfigNode final : public ConfigNode,
                                           public FilteredLogger::Config::ILoggerOutputConfig {
 public:
  static constexpr std::string_view ConfigKey = "logger";
  static constexpr std::string_view DefaultNodeFileName = "Logger Config Node";
  static constexpr std::string_view kFormerKovelOutputName = "FilteredLogger.Output.KovelOutput";

  LoggerConfiguratorConfigNode();

  BuildFilterSettings releaseBuildFilterSettings;  // a new node passes warnings and errors only
  BuildFilterSettings devBuildFilterSettings;
  BuildFilterSettings editorFilterSettings;
  CategoryGroup predefinedCategories;
  std::vector<CategoryConfig> customCategories;
  std::vector<CategoryGroup> groupedCategories;

  // The settings of this build (a release build).
  const BuildFilterSettings& CurrentBuildSettings() const { return releaseBuildFilterSettings; }

  // ILoggerOutputConfig
  const std::vector<CategoryConfig>* Categories() override;  // assembled on first use
  Severity TypeFilter() const override { return CurrentBuildSettings().typeFilter; }
  std::string OutputProviderType() const override { return CurrentBuildSettings().outputType; }
  bool DisableBuiltInOutput() const override { return true; }
  std::string ConfigTypeName() const override {
    return "Norvel.FilteredLoggerConfigurator.LoggerConfiguratorConfigNode";
  }

  // ConfigNode
  bool SupportsGoogleSheets() const override { return false; }
  bool Validate() override;  // rewrites the former console output name
  void OnContentExternallyUpdated() override { allCategories_.reset(); }
  void Describe(ConfigFields& f) override;

 private:
  std::optional<std::vector<CategoryConfig>> allCategories_;
};

class LoggerConfiguratorOutputLoader final : public FilteredLogger::ILoggerOutputConfigLoader {
 public:
  static constexpr std::string_view kFullName =
      "Norvel.FilteredLoggerConfigurator.LoggerConfiguratorOutputLoader";
  ~LoggerConfiguratorOutputLoader() override;

  bool AutogenerateCategories() const override;
  // Loads the framework configuration and returns its "logger" node; nullptr when it has none.
  FilteredLogger::Config::ILoggerOutputConfig* Load() override;
  FilteredLogger::Config::ILoggerOutputConfig* LoadConfig() { return Load(); }

  std::shared_ptr<LoggerConfiguratorConfigNode> configNode;

 private:
  void Unsubscribe();
  void OnNodeUpdated();
  engine::HandlerKey subscription_{};
};

class ILoggerConfiguratorService {
 public:
  static constexpr std::string_view kFullName =
      "Norvel.FilteredLoggerConfigurator.ILoggerConfiguratorService";
  virtual ~ILoggerConfiguratorService() = default;
  virtual FilteredLogger::Config::ILoggerOutputConfig* LoggerOutputConfig() = 0;
};

class LoggerConfiguratorService final : public CoreService, public ILoggerConfiguratorService {
 public:
  static constexpr std::string_view kFullName = "Norvel.FilteredLoggerConfigurator.LoggerConfiguratorService";
  FilteredLogger::Config::ILoggerOutputConfig* LoggerOutputConfig() override;

 protected:
  bool Initialize() override { return true; }
  void Deinitialize() override {}
};

}  // namespace Norvel::FilteredLoggerConfigurator
