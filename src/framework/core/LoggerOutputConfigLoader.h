// A source of logger configurations; the logger loads from every loader when it is created and follows
// their changes.
#pragma once

#include "engine/core/Event.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvel::FilteredLogger {

namespace Config {
class ILoggerOutputConfig;
}

class ILoggerOutputConfigLoader {
 public:
  virtual ~ILoggerOutputConfigLoader() = default;
  // (new configuration, old configuration); raised on the main thread.
  engine::Event<Config::ILoggerOutputConfig*, Config::ILoggerOutputConfig*> LoggerOutputConfigChangedFrom;
  virtual bool AutogenerateCategories() const = 0;
  // The configuration to load, or nullptr. It stays owned by the loader.
  virtual Config::ILoggerOutputConfig* Load() = 0;
};

// Loader kinds the logger creates when it is made. The framework's configurator loader is always first;
// programs may add kinds before the first log line.
class LoaderKinds {
 public:
  using Factory = std::function<std::unique_ptr<ILoggerOutputConfigLoader>()>;
  static void Register(std::string fullName, Factory factory);
  static std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> CreateAll();
};

}  // namespace Norvel::FilteredLogger
