// The "logger" configuration node, its loader and the configurator service.
#include "framework/core/LoggerConfigurator.h"

#include "framework/core/Config.h"
#include "framework/core/ConfigTools.h"
#include "framework/core/Log.h"
#include "framework/core/Logger.h"

namespace Norvel::FilteredLoggerConfigurator {

// Carries the logger's filter settings from the framework configuration to the logger. Describe
// maps the node's fields to named configuration fields, and Categories joins its rule sources into
// one cached list. The loader fetches the node, subscribes to its external updates and passes each
// one on as a change event. The service finds that same node by searching the logger's loaders.
void BuildFilterSettings::Describe(ConfigFields& f) {
  f.Field("outputType", outputType);
  f.Field("typeFilter", typeFilter);
  f.Field("autogenerateCategories", autogenerateCategories);
}

void CategoryGroup::Describe(ConfigFields& f) {
  f.Field("disableNameChanges", disableNameChanges);
  f.Field("disableCategoriesChanges", disableCategoriesChanges);
  f.Field("name", name);
  f.Field("categories", categories);
}

LoggerConfiguratorConfigNode::LoggerConfiguratorConfigNode() {
  releaseBuildFilterSettings.typeFilter = Severity::Warning | Severity::Error;
  predefinedCategories.name = "Predefined Categories";
  predefinedCategories.disableCategoriesChanges = true;
}

void LoggerConfiguratorConfigNode::Describe(ConfigFields& f) {
  f.Field("releaseBuildFilterSettings", releaseBuildFilterSettings);
  f.Field("devBuildFilterSettings", devBuildFilterSettings);
  f.Field("editorFilterSettings", editorFilterSettings);
  f.Field("predefinedCategories", predefinedCategories);
  f.Field("customCategories", customCategories);
  f.Field("groupedCategories", groupedCategories);
  // Reading may replace the lists that the cached join was built from; writing leaves them alone,
  // so the cache survives it.
  if (f.reading()) allCategories_.reset();
}

// Joins predefined, custom and grouped rules in that order and keeps duplicates: 2 predefined, 1
// custom and groups of 3 and 0 give 6. The pointer refers into the cache, so it is valid only
// until a read or an external update resets it.
const std::vector<CategoryConfig>* LoggerConfiguratorConfigNode::Categories() {
  if (!allCategories_) {
    std::vector<CategoryConfig> all = predefinedCategories.categories;
    all.insert(all.end(), customCategories.begin(), customCategories.end());
    for (const auto& group : groupedCategories)
      all.insert(all.end(), group.categories.begin(), group.categories.end());
    allCategories_ = std::move(all);
  }
  return &*allCategories_;
}

bool LoggerConfiguratorConfigNode::Validate() {
  bool changed = false;
  for (BuildFilterSettings* s :
       {&releaseBuildFilterSettings, &devBuildFilterSettings, &editorFilterSettings}) {
    if (s->outputType == kFormerKovelOutputName) {
      s->outputType = "Norvel.FilteredLogger.Output.KovelOutput";
      changed = true;
    }
  }
  // The base call stands first so that a rewritten name does not short-circuit it away.
  return ConfigNode::Validate() || changed;
}

LoggerConfiguratorOutputLoader::~LoggerConfiguratorOutputLoader() { Unsubscribe(); }

// The handler captures this loader, so it must be removed before the loader dies. Clearing the key
// makes a repeated call harmless.
void LoggerConfiguratorOutputLoader::Unsubscribe() {
  if (configNode && subscription_.owner) configNode->UpdatedExternally.Remove(subscription_);
  subscription_ = {};
}

bool LoggerConfiguratorOutputLoader::AutogenerateCategories() const {
  return configNode && configNode->CurrentBuildSettings().autogenerateCategories;
}

FilteredLogger::Config::ILoggerOutputConfig* LoggerConfiguratorOutputLoader::Load() {
  // The key belongs to the old node's event, so it has to be removed before configNode is replaced
  // or reset.
  Unsubscribe();
  Config& config = ConfigTools::LoadConfig();
  if (!config.HasKey(LoggerConfiguratorConfigNode::ConfigKey)) {
    configNode.reset();
    return nullptr;
  }
  configNode = config.GetConfigNode<LoggerConfiguratorConfigNode>();
  subscription_ = configNode->UpdatedExternally.Add([this] { OnNodeUpdated(); });
  return configNode.get();
}

void LoggerConfiguratorOutputLoader::OnNodeUpdated() {
  // The same node before and after: the logger drops its entry and makes a new one from the new rules.
  LoggerOutputConfigChangedFrom.Invoke(configNode.get(), configNode.get());
}

FilteredLogger::Config::ILoggerOutputConfig* LoggerConfiguratorService::LoggerOutputConfig() {
  for (const auto& loader : Log::Logger().Loaders())
    if (auto* l = dynamic_cast<LoggerConfiguratorOutputLoader*>(loader.get())) return l->configNode.get();
  return nullptr;
}

}  // namespace Norvel::FilteredLoggerConfigurator
