// The configuration tree and its live typed nodes.
#include "framework/core/Config.h"

#include "framework/core/Log.h"

#include "engine/core/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace Norvel {
namespace {

// Nesting deeper than this is refused before parsing: the tree is compared and copied recursively.
constexpr int kMaxDepth = 128;
// 16 shifted left by 20 is 16,777,216 bytes (16 MiB); a text of exactly that size still passes.
constexpr std::size_t kMaxBytes = 16u << 20;

// Empty parts are dropped, so "/logger//x/" gives "logger" and "x", and "" or "/" gives an empty
// list. The parts are views into `path`, so its text must outlive them.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// Without a slash, find gives npos and substr takes the whole text: "logger/level" and "logger"
// both give "logger".
std::string TopKey(std::string_view path) { return std::string(path.substr(0, path.find('/'))); }

// Builds the undo patch by walking only the keys of `patch`, so it must see the target before the
// merge. With target {"a":1,"b":{"c":2}} and patch {"a":5,"b":{"c":null,"d":3}} it gives
// {"a":1,"b":{"c":2,"d":null}}.
nlohmann::json CounterPatch(const nlohmann::json& target, const nlohmann::json& patch) {
  nlohmann::json counter = nlohmann::json::object();
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    auto old = target.is_object() ? target.find(it.key()) : target.end();
    if (!target.is_object() || old == target.end()) {
      // The key is new, and null in a merge patch removes a member, so undoing deletes it again.
      counter[it.key()] = nullptr;
    } else if (it->is_object() && old->is_object()) {
      counter[it.key()] = CounterPatch(*old, *it);
    } else {
      counter[it.key()] = *old;
    }
  }
  return counter;
}

}  // namespace

// Size and depth are checked on the raw text, before any tree is built. On false, `out` is not to
// be used: it is untouched after a parse error but holds the parsed value when that is not an
// object.
bool Config::ParseJson(std::string_view text, const std::string& sourceName, nlohmann::json& out) {
  if (text.size() > kMaxBytes) {
    Log::ErrorFormat("{0}: the JSON is {1} bytes long, more than {2}, and is ignored; shorten the file.",
                     sourceName, text.size(), kMaxBytes);
    return false;
  }
  if (engine::json::NestingDepth(text, kMaxDepth) > kMaxDepth) {
    Log::ErrorFormat("{0}: the JSON is nested deeper than {1} levels and is ignored; flatten the file.",
                     sourceName, kMaxDepth);
    return false;
  }
  try {
    out = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    Log::ErrorFormat("{0}: not valid JSON ({1}). It is ignored; fix the file.", sourceName, e.what());
    return false;
  }
  if (!out.is_object()) {
    Log::ErrorFormat(
        "{0}: expected a JSON object with one member per configuration key, got {1}. It is ignored.",
        sourceName, out.type_name());
    return false;
  }
  return true;
}

struct Config::Impl {
  // Stays an object at all times: a load swaps anything else for an empty object, and patches that
  // are not objects are refused before the merge.
  nlohmann::json root = nlohmann::json::object();
  std::string baseSource = "framework configuration";
  std::map<std::string, std::string, std::less<>> sources;  // top-level key -> patch that last set it

  // One entry per pair of key and type. The weak pointer leaves the node's lifetime to its
  // holders, and `make` is kept so that a refresh can build a node with default values.
  struct Cached {
    std::string key;
    std::type_index type;
    std::weak_ptr<ConfigNode> node;
    std::shared_ptr<ConfigNode> (*make)();
    nlohmann::json content;  // what the node was last read from (null: absent)
  };
  std::vector<Cached> cache;

  void Purge() {
    std::erase_if(cache, [](const Cached& c) { return c.node.expired(); });
  }
};

Config::Config() : impl_(std::make_unique<Impl>()) {}
Config::~Config() = default;

// Walks down one member per path part; an empty path gives the root. Array elements cannot be
// reached this way, and a member holding null gives a pointer to that null, not nullptr. The
// pointer leads into the live tree, so do not keep it across a load or a patch.
const nlohmann::json* Config::Find(std::string_view path) const {
  const nlohmann::json* at = &impl_->root;
  for (auto part : SplitPath(path)) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(part);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

// The first test rules out "" and "/", for which Find would return the root.
bool Config::HasKey(std::string_view path) const { return !SplitPath(path).empty() && Find(path) != nullptr; }

std::string Config::GetString(std::string_view path, std::string_view fallback) const {
  const nlohmann::json* v = Find(path);
  if (!v || v->is_null() || v->is_object() || v->is_array()) return std::string(fallback);
  // Text is taken unquoted; dump() would wrap it in quotes. Other scalars do go through dump(), so
  // 8080 gives "8080" and true gives "true".
  if (v->is_string()) return v->get<std::string>();
  return v->dump();
}

const nlohmann::json& Config::Root() const { return impl_->root; }

std::string Config::SourceOf(std::string_view key) const {
  if (auto it = impl_->sources.find(TopKey(key)); it != impl_->sources.end()) return it->second;
  return impl_->baseSource;
}

namespace {

// Leaves the node as it is when the content is absent or not an object, so callers must pass a
// node that already holds its defaults.
void ReadInto(ConfigNode& node, const nlohmann::json* content, const std::string& source,
              const std::string& key) {
  if (!content) return;
  if (!content->is_object()) {
    Log::ErrorFormat(
        "{0}: key '{1}': expected an object with the node's fields, got {2}. The defaults are used.", source,
        key, content->type_name());
    return;
  }
  // ConfigFields takes a mutable reference for both modes; the cast relies on Read mode leaving
  // the tree alone.
  ConfigFields f(ConfigFields::Mode::Read, const_cast<nlohmann::json&>(*content), source, key);
  node.DescribeCommon(f);
  node.Describe(f);
}

}  // namespace

// Callers asking for the same key and type share one node while anyone holds it; the same key with
// another type gets a separate node.
std::shared_ptr<ConfigNode> Config::GetNode(std::string_view key, std::type_index type,
                                            std::shared_ptr<ConfigNode> (*make)()) {
  impl_->Purge();
  for (auto& c : impl_->cache)
    if (c.key == key && c.type == type)
      if (auto live = c.node.lock()) return live;
  auto node = make();
  node->key_ = std::string(key);
  const nlohmann::json* content = Find(key);
  ReadInto(*node, content, SourceOf(key), node->key_);
  node->AfterRead(content && content->is_object());
  // Keeps a copy of the content, not a pointer, because later patches change the tree and a
  // refresh needs the old value to compare with. An absent key is stored as null.
  impl_->cache.push_back({std::string(key), type, node, make, content ? *content : nlohmann::json()});
  return node;
}

// Rereads the nodes whose content differs from their last read, then notifies them. A null list
// checks every cached node; otherwise only those under the given top-level keys, so "logger" also
// covers "logger/level".
void Config::RefreshLiveNodes(const std::vector<std::string>* changedTopKeys) {
  impl_->Purge();
  std::vector<std::shared_ptr<ConfigNode>> updated;
  for (auto& c : impl_->cache) {
    if (changedTopKeys &&
        std::find(changedTopKeys->begin(), changedTopKeys->end(), TopKey(c.key)) == changedTopKeys->end())
      continue;
    auto node = c.node.lock();
    if (!node || !node->WantsExternalUpdates()) continue;
    const nlohmann::json* content = Find(c.key);
    nlohmann::json now = content ? *content : nlohmann::json();
    // A patch that sets the values already there stops here and raises no event.
    if (now == c.content) continue;
    // Back to the defaults first, so that members the new content leaves out do not keep old values.
    auto fresh = c.make();
    // Nodes cannot be copied and callers hold pointers to them, so the defaults travel as JSON: a
    // fresh node writes its fields out and the live node reads them in, before the real content
    // goes on top.
    nlohmann::json defaults = nlohmann::json::object();
    ConfigFields writer(ConfigFields::Mode::Write, defaults, "defaults", c.key);
    fresh->DescribeCommon(writer);
    fresh->Describe(writer);
    ReadInto(*node, &defaults, "defaults", c.key);
    ReadInto(*node, content, SourceOf(c.key), c.key);
    node->AfterRead(content && content->is_object());
    // Stored before any handler runs, so a handler that patches again does not have this same
    // change announced twice.
    c.content = std::move(now);
    // The shared pointer keeps the node alive until its handlers have run, even if an earlier
    // handler drops the last outside reference.
    updated.push_back(std::move(node));
  }
  // Handlers may read other nodes or patch again; they run after the cache walk.
  for (auto& node : updated) {
    node->OnContentExternallyUpdated();
    node->UpdatedExternally.Invoke();
  }
}

// Bad text still replaces the tree, with an empty object, so false means that the defaults are now
// in force and not that the old tree was kept.
bool Config::LoadFromText(std::string_view text, const std::string& sourceName) {
  nlohmann::json root;
  bool ok = ParseJson(text, sourceName, root);
  LoadFromJson(ok ? root : nlohmann::json::object(), sourceName);
  return ok;
}

void Config::LoadFromJson(const nlohmann::json& root, const std::string& sourceName) {
  impl_->root = root.is_object() ? root : nlohmann::json::object();
  impl_->baseSource = sourceName;
  // The earlier patches went with the old tree, so each key counts as coming from the new base
  // again.
  impl_->sources.clear();
  RefreshLiveNodes(nullptr);
}

void Config::Clear() { LoadFromJson(nlohmann::json::object(), impl_->baseSource); }

bool Config::ApplyPatch(std::string_view patchText, const std::string& sourceName,
                        nlohmann::json* counterPatch) {
  nlohmann::json patch;
  if (!ParseJson(patchText, sourceName, patch)) return false;
  return ApplyPatchJson(patch, sourceName, counterPatch);
}

bool Config::ApplyPatchJson(const nlohmann::json& patch, const std::string& sourceName,
                            nlohmann::json* counterPatch) {
  if (!patch.is_object()) {
    Log::ErrorFormat("{0}: a patch must be a JSON object, got {1}. It is ignored.", sourceName,
                     patch.type_name());
    return false;
  }
  // Has to come before the merge, which overwrites the values the undo patch needs.
  if (counterPatch) *counterPatch = CounterPatch(impl_->root, patch);
  impl_->root.merge_patch(patch);
  std::vector<std::string> changed;
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    changed.push_back(it.key());
    // Recorded per top-level key: after a patch of {"logger":{"x":1}}, messages about anything
    // under "logger" name this patch.
    impl_->sources[it.key()] = sourceName;
  }
  RefreshLiveNodes(&changed);
  return true;
}

}  // namespace Norvel
