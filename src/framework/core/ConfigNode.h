// Base of every service's configuration node: a typed view of one key of the framework configuration
// ("consent", "CrossPromo", "logger", ...). Nodes are read with
//   auto node = Norvel::Core::Config().GetConfigNode<ConsentConfigNode>();   // uses
//   ConsentConfigNode::ConfigKey
// and stay live: when a patch changes their part of the configuration they are read again in place and
// raise UpdatedExternally (after OnContentExternallyUpdated()).
//
//   class ConsentConfigNode final : public Norvel::ConfigNode {
//    public:
//     static constexpr std::string_view ConfigKey = "consent";
//     bool askAutomatically = true;
//     std::vector<ConsentViewRow> views;                 // ConsentViewRow has Describe(ConfigFields&)
//     void Describe(Norvel::ConfigFields& f) override {
//       f.Field("askAutomatically", askAutomatically);
//       f.Field("views", views);
//     }
//   };
#pragma once

#include "engine/core/Event.h"
#include "framework/core/ConfigFields.h"
#include "framework/core/GoogleSheetsCache.h"

#include <string>
#include <string_view>

namespace Norvel {

class Config;

class ConfigNode {
 public:
  ConfigNode() = default;
  ConfigNode(const ConfigNode&) = delete;
  ConfigNode& operator=(const ConfigNode&) = delete;
  virtual ~ConfigNode() = default;

  bool useThisConfig = true;
  bool isUpToDateWithConfig = true;
  Google::Sheets::GoogleSheetsCache googleSheetsCache;

  // Raised on the main thread after the node was read again because its content changed.
  engine::Event<> UpdatedExternally;

  // The key the node was read under.
  virtual std::string_view Key() const { return key_; }
  virtual bool SupportsCache() const { return true; }
  virtual bool SupportsGoogleSheets() const { return false; }
  virtual bool IsValid() const { return true; }
  // Repairs what reading left inconsistent (old names, out-of-range values); true when it changed something.
  virtual bool Validate() { return false; }
  virtual bool WantsExternalUpdates() const { return true; }
  virtual void OnContentExternallyUpdated() {}

  // The node's own fields.
  virtual void Describe(ConfigFields& fields) = 0;

  // The fields every node has; versioned nodes add theirs.
  virtual void DescribeCommon(ConfigFields& fields);

 protected:
  // After every read: the version upgrade of versioned nodes, then Validate().
  virtual void AfterRead(bool keyPresent);

 private:
  friend class Config;
  std::string key_;
};

// A node whose stored layout changes between versions: when the stored "version" is older than
// CurrentVersion(), UpgradeVersion(from) runs after reading and the version is brought up to date.
class VersionedConfigNode : public ConfigNode {
 public:
  std::int32_t version = 0;
  virtual std::int32_t CurrentVersion() const = 0;
  virtual void UpgradeVersion(std::int32_t /*fromVersion*/) {}
  void DescribeCommon(ConfigFields& fields) override;

 protected:
  void AfterRead(bool keyPresent) override;
};

}  // namespace Norvel
