// Reads a configuration node's fields from its JSON object by key, or writes them back.
// A node lists its fields once, in Describe():
//
//   void CrossPromoConfigNode::Describe(Norvel::ConfigFields& f) {
//     f.Field("enabled", enabled);            // bool, numbers, text, enums
//     f.Field("placements", placements);      // std::vector of values or of records
//     f.Field("vopa", vopa);                  // a record with its own Describe(ConfigFields&)
//   }
//
// Reading: a missing key keeps the member's default; a value of the wrong type is reported through the
// logger with the file and the key ("Core/config.json: key 'CrossPromo/enabled': ...") and also keeps
// the default. Nothing here throws for bad data.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Norvel {

class ConfigFields;

template <class R>
concept DescribedRecord = requires(R& r, ConfigFields& f) {
  r.Describe(f);
};

class ConfigFields {
 public:
  enum class Mode { Read, Write };

  // `value` is the node's JSON (an object, or for list elements the element itself). `source` names the
  // file for messages, `path` the key path ("logger/customCategories[2]").
  ConfigFields(Mode mode, nlohmann::json& value, std::string source, std::string path);

  Mode mode() const { return mode_; }
  bool reading() const { return mode_ == Mode::Read; }
  int errorCount() const { return *errors_; }
  const std::string& path() const { return path_; }

  // An empty name means the value itself (used for list elements).
  void Field(std::string_view name, bool& v);
  void Field(std::string_view name, std::int32_t& v);
  void Field(std::string_view name, std::uint32_t& v);
  void Field(std::string_view name, std::int64_t& v);
  void Field(std::string_view name, float& v);
  void Field(std::string_view name, double& v);
  void Field(std::string_view name, std::string& v);
  void Field(std::string_view name, nlohmann::json& v);  // any JSON, unchecked

  // Enumerations as their number.
  template <class E>
  requires std::is_enum_v<E>
  void Field(std::string_view name, E& v) {
    auto n = static_cast<std::int64_t>(v);
    Integer(name, n, std::is_signed_v<std::underlying_type_t<E>> ? INT32_MIN : 0,
            std::is_signed_v<std::underlying_type_t<E>> ? INT32_MAX : UINT32_MAX);
    v = static_cast<E>(n);
  }
  // Enumerations as a member name (a number is accepted too); written as the name.
  template <class E>
  requires std::is_enum_v<E>
  void Field(std::string_view name, E& v, std::span<const std::pair<E, std::string_view>> names) {
    std::vector<std::pair<std::int64_t, std::string_view>> table;
    table.reserve(names.size());
    for (auto& [e, n] : names) table.emplace_back(static_cast<std::int64_t>(e), n);
    auto n = static_cast<std::int64_t>(v);
    NamedInteger(name, n, table);
    v = static_cast<E>(n);
  }
  template <DescribedRecord R>
  void Field(std::string_view name, R& record) {
    Nested(name, [&record](ConfigFields& f) { record.Describe(f); });
  }
  template <class T>
  void Field(std::string_view name, std::vector<T>& list) {
    static_assert(!std::is_same_v<T, bool>, "use std::vector<int> or a record for lists of flags");
    Sequence(
        name, list.size(),
        [&list](std::size_t n) {
          list.clear();
          list.resize(n);
        },
        [&list](std::size_t i, ConfigFields& f) { f.Field({}, list[i]); });
  }

  // Reports a problem found by a node's own checks, with this node's file and key.
  void ReportError(std::string_view name, std::string_view message);

 private:
  void Integer(std::string_view name, std::int64_t& v, std::int64_t min, std::int64_t max);
  void NamedInteger(std::string_view name, std::int64_t& v,
                    const std::vector<std::pair<std::int64_t, std::string_view>>& names);
  void Nested(std::string_view name, const std::function<void(ConfigFields&)>& describe);
  void Sequence(std::string_view name, std::size_t size, const std::function<void(std::size_t)>& resize,
                const std::function<void(std::size_t, ConfigFields&)>& element);
  // The JSON value for `name` when reading (null when absent), or the slot to write to.
  nlohmann::json* Slot(std::string_view name);
  std::string KeyPath(std::string_view name) const;
  void TypeError(std::string_view name, std::string_view expected, const nlohmann::json& got);
  ConfigFields(const ConfigFields& parent, nlohmann::json& value, std::string path);

  Mode mode_;
  nlohmann::json* value_;
  std::string source_;
  std::string path_;
  std::shared_ptr<int> errors_;
};

}  // namespace Norvel
