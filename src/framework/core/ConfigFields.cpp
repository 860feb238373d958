// Reading and writing node fields by key, with messages that name the file and the key.
#include "framework/core/ConfigFields.h"

#include "framework/core/Log.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace Norvel {
namespace {

// Shortens a value for messages to at most 80 bytes: the first 77 and three dots.
std::string Describe(const nlohmann::json& v) {
  std::string text = v.dump();
  if (text.size() > 80) text = text.substr(0, 77) + "...";
  return text;
}

}  // namespace

// A top-level reader starts a new error count, which the readers made for nested values share.
ConfigFields::ConfigFields(Mode mode, nlohmann::json& value, std::string source, std::string path)
    : mode_(mode),
      value_(&value),
      source_(std::move(source)),
      path_(std::move(path)),
      errors_(std::make_shared<int>(0)) {}

// Takes mode, source and the error counter from the parent, so a problem deep inside a list also
// shows in the errorCount of the outermost reader.
ConfigFields::ConfigFields(const ConfigFields& parent, nlohmann::json& value, std::string path)
    : mode_(parent.mode_),
      value_(&value),
      source_(parent.source_),
      path_(std::move(path)),
      errors_(parent.errors_) {}

// Path "CrossPromo" and name "enabled" give "CrossPromo/enabled"; an empty name stands for the
// value itself and adds nothing.
std::string ConfigFields::KeyPath(std::string_view name) const {
  if (name.empty()) return path_;
  if (path_.empty()) return std::string(name);
  return path_ + "/" + std::string(name);
}

// When writing, the result is never null: a missing member is created, and a value that is not an
// object is first replaced by an empty one. When reading, nothing is added, and null tells the
// caller to keep its default.
nlohmann::json* ConfigFields::Slot(std::string_view name) {
  if (name.empty()) return value_;
  if (mode_ == Mode::Write) {
    if (!value_->is_object()) *value_ = nlohmann::json::object();
    return &(*value_)[std::string(name)];
  }
  if (!value_->is_object()) return nullptr;
  auto it = value_->find(name);
  return it == value_->end() ? nullptr : &*it;
}

// Only counts and logs. The caller must leave its member unchanged, or the message about the
// default would be untrue.
void ConfigFields::TypeError(std::string_view name, std::string_view expected, const nlohmann::json& got) {
  ++*errors_;
  Log::ErrorFormat(
      "{0}: key '{1}': expected {2}, got {3}. The default value is used; fix the value in the file.", source_,
      KeyPath(name), expected, Describe(got));
}

void ConfigFields::ReportError(std::string_view name, std::string_view message) {
  ++*errors_;
  Log::ErrorFormat("{0}: key '{1}': {2}", source_, KeyPath(name), message);
}

void ConfigFields::Field(std::string_view name, bool& v) {
  nlohmann::json* j = Slot(name);
  if (mode_ == Mode::Write) {
    *j = v;
    return;
  }
  if (!j) return;
  if (j->is_boolean())
    v = j->get<bool>();
  else
    TypeError(name, "true or false", *j);
}

// Reads a whole number within min and max, and assigns `v` only after every check has passed. A
// number written with a fraction part is accepted if it is whole: 3.0 reads as 3, while 2.5 is
// reported.
void ConfigFields::Integer(std::string_view name, std::int64_t& v, std::int64_t min, std::int64_t max) {
  nlohmann::json* j = Slot(name);
  if (mode_ == Mode::Write) {
    if (min >= 0)
      *j = static_cast<std::uint64_t>(v);
    else
      *j = v;
    return;
  }
  if (!j) return;
  std::int64_t value = 0;
  if (j->is_number_unsigned()) {
    auto u = j->get<std::uint64_t>();
    // Compared as unsigned before the cast, because a value above the signed 64-bit range would
    // turn negative.
    if (u > static_cast<std::uint64_t>(max)) {
      TypeError(name, "a whole number from " + std::to_string(min) + " to " + std::to_string(max), *j);
      return;
    }
    value = static_cast<std::int64_t>(u);
  } else if (j->is_number_integer()) {
    value = j->get<std::int64_t>();
  } else if (j->is_number_float()) {
    double d = j->get<double>();
    // Checked while still a double, since casting an infinite or far too large value to an integer
    // is undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(min) ||
        d > static_cast<double>(max)) {
      TypeError(name, "a whole number from " + std::to_string(min) + " to " + std::to_string(max), *j);
      return;
    }
    value = static_cast<std::int64_t>(d);
  } else {
    TypeError(name, "a whole number", *j);
    return;
  }
  // Catches signed values outside the range, such as -1 for an unsigned field.
  if (value < min || value > max) {
    TypeError(name, "a whole number from " + std::to_string(min) + " to " + std::to_string(max), *j);
    return;
  }
  v = value;
}

void ConfigFields::Field(std::string_view name, std::int32_t& v) {
  // The wide copy starts with the current value, so after a failed or missing read the cast back
  // restores the same number.
  std::int64_t n = v;
  Integer(name, n, INT32_MIN, INT32_MAX);
  v = static_cast<std::int32_t>(n);
}

void ConfigFields::Field(std::string_view name, std::uint32_t& v) {
  std::int64_t n = v;
  Integer(name, n, 0, UINT32_MAX);
  v = static_cast<std::uint32_t>(n);
}

void ConfigFields::Field(std::string_view name, std::int64_t& v) { Integer(name, v, INT64_MIN, INT64_MAX); }

void ConfigFields::Field(std::string_view name, double& v) {
  nlohmann::json* j = Slot(name);
  if (mode_ == Mode::Write) {
    *j = v;
    return;
  }
  if (!j) return;
  if (j->is_number())
    v = j->get<double>();
  else
    TypeError(name, "a number", *j);
}

void ConfigFields::Field(std::string_view name, float& v) {
  // Written through double, so 0.1f appears in the JSON as about 0.100000001 and not as 0.1.
  double d = v;
  Field(name, d);
  v = static_cast<float>(d);
}

void ConfigFields::Field(std::string_view name, std::string& v) {
  nlohmann::json* j = Slot(name);
  if (mode_ == Mode::Write) {
    *j = v;
    return;
  }
  if (!j) return;
  if (j->is_string())
    v = j->get<std::string>();
  else
    TypeError(name, "a text", *j);
}

void ConfigFields::Field(std::string_view name, nlohmann::json& v) {
  nlohmann::json* j = Slot(name);
  if (mode_ == Mode::Write) {
    *j = v;
    return;
  }
  // Even an explicit null is copied; only a missing key keeps the old value.
  if (j) v = *j;
}

// Works on a table of numbers and names, so one function serves all enumeration types. Reading
// takes a listed name, matched exactly, or a listed number; writing gives the name, or the bare
// number if the table has none.
void ConfigFields::NamedInteger(std::string_view name, std::int64_t& v,
                                const std::vector<std::pair<std::int64_t, std::string_view>>& names) {
  nlohmann::json* j = Slot(name);
  if (mode_ == Mode::Write) {
    for (auto& [value, text] : names)
      if (value == v) {
        *j = std::string(text);
        return;
      }
    *j = v;
    return;
  }
  if (!j) return;
  if (j->is_string()) {
    const auto& text = j->get_ref<const std::string&>();
    for (auto& [value, n] : names)
      if (n == text) {
        v = value;
        return;
      }
    std::string known;
    for (auto& [value, n] : names) known += (known.empty() ? "" : ", ") + std::string(n);
    TypeError(name, "one of " + known, *j);
    return;
  }
  // Whole-number JSON types only: 1.0 falls through to the error, unlike in Integer.
  if (j->is_number_integer()) {
    auto n = j->get<std::int64_t>();
    for (auto& [value, text] : names)
      if (value == n) {
        v = n;
        return;
      }
  }
  // Reached for numbers outside the table and for all other JSON types; the message lists the
  // accepted names.
  std::string known;
  for (auto& [value, n] : names) known += (known.empty() ? "" : ", ") + std::string(n);
  TypeError(name, "one of " + known, *j);
}

void ConfigFields::Nested(std::string_view name, const std::function<void(ConfigFields&)>& describe) {
  nlohmann::json* j = Slot(name);
  if (mode_ == Mode::Write) {
    *j = nlohmann::json::object();
    // The child carries the full key path, so its messages name the nested key.
    ConfigFields child(*this, *j, KeyPath(name));
    describe(child);
    return;
  }
  if (!j) return;
  if (!j->is_object()) {
    TypeError(name, "an object", *j);
    return;
  }
  ConfigFields child(*this, *j, KeyPath(name));
  describe(child);
}

// `size` matters only for writing; when reading, the length comes from the JSON list and is passed
// to `resize`.
void ConfigFields::Sequence(std::string_view name, std::size_t size,
                            const std::function<void(std::size_t)>& resize,
                            const std::function<void(std::size_t, ConfigFields&)>& element) {
  nlohmann::json* j = Slot(name);
  const std::string base = KeyPath(name);
  if (mode_ == Mode::Write) {
    *j = nlohmann::json::array();
    for (std::size_t i = 0; i < size; ++i) {
      // The slot is added before the child refers to it. The next push_back may move the elements,
      // so a child must not be used after its turn.
      j->push_back(nullptr);
      ConfigFields child(*this, (*j)[i], base + "[" + std::to_string(i) + "]");
      element(i, child);
    }
    return;
  }
  if (!j) return;
  if (!j->is_array()) {
    TypeError(name, "a list", *j);
    return;
  }
  // Comes after the type check, so a value that is not a list leaves the old elements alone. With
  // the vector overload of Field the elements start fresh: [1,"x",3] read into integers gives 1,
  // 0, 3 and one error.
  resize(j->size());
  for (std::size_t i = 0; i < j->size(); ++i) {
    ConfigFields child(*this, (*j)[i], base + "[" + std::to_string(i) + "]");
    element(i, child);
  }
}

}  // namespace Norvel
