// The framework configuration: a property tree (JSON; one member per node key, path separator '/') and
// the typed nodes made from its sub-trees. Nodes are cached while someone holds them and are kept in step
// with the tree: a patch or a reload reads the changed ones again in place.
//
//   auto node = Norvel::Core::Config().GetDeserializedPropertyTree<AssetsConfigNode>("CoreAssets");
//   auto same = Norvel::Core::Config().GetConfigNode<AssetsConfigNode>();  // key AssetsConfigNode::ConfigKey
//
// A key that is absent gives a node with its default values. Main thread only.
#pragma once

#include "framework/core/ConfigNode.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace Norvel {

class Config {
 public:
  Config();
  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // Replaces the whole tree with `text` (a JSON object). Text that is not one is reported with
  // `sourceName` and leaves an empty tree, so every node falls back to its defaults. Live nodes whose part
  // changed are read again and announce it.
  bool LoadFromText(std::string_view text, const std::string& sourceName);
  void LoadFromJson(const nlohmann::json& root, const std::string& sourceName);
  void Clear();

  // Merges a patch on top: objects member by member, null removes a member, anything else replaces.
  // `counterPatch`, when given, receives the patch that undoes this one. Text that is not a JSON object is
  // reported with `sourceName` and changes nothing.
  bool ApplyPatch(std::string_view patchText, const std::string& sourceName,
                  nlohmann::json* counterPatch = nullptr);
  bool ApplyPatchJson(const nlohmann::json& patch, const std::string& sourceName,
                      nlohmann::json* counterPatch = nullptr);

  template <class T>
  std::shared_ptr<T> GetDeserializedPropertyTree(std::string_view key) {
    static_assert(std::is_base_of_v<ConfigNode, T>, "configuration nodes derive from Norvel::ConfigNode");
    return std::static_pointer_cast<T>(
        GetNode(key, typeid(T), [] { return std::shared_ptr<ConfigNode>(std::make_shared<T>()); }));
  }
  template <class T>
  std::shared_ptr<T> GetConfigNode(std::string_view key) {
    return GetDeserializedPropertyTree<T>(key);
  }
  template <class T>
  std::shared_ptr<T> GetConfigNode() {
    return GetDeserializedPropertyTree<T>(T::ConfigKey);
  }

  bool HasKey(std::string_view path) const;
  const nlohmann::json* Find(std::string_view path) const;  // nullptr when absent
  // A text property ("servicesFacade/remoteConfigHandlerTypeName"); numbers and flags as their JSON text.
  std::string GetString(std::string_view path, std::string_view fallback = {}) const;
  const nlohmann::json& Root() const;
  // Parses a configuration or patch text (a JSON object); problems are logged with `sourceName`.
  static bool ParseJson(std::string_view text, const std::string& sourceName, nlohmann::json& out);
  // The file the value under a top-level key came from (the base file, or the patch that last set it).
  std::string SourceOf(std::string_view key) const;

 private:
  std::shared_ptr<ConfigNode> GetNode(std::string_view key, std::type_index type,
                                      std::shared_ptr<ConfigNode> (*make)());
  void RefreshLiveNodes(const std::vector<std::string>* changedTopKeys);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Norvel
