// The type registry, the field types' reading and writing, and the error texts of data files.
#include "engine/core/Reflection.h"

#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Instantiate.h"
#include "engine/core/SceneInternal.h"
#include "engine/core/SceneLoader.h"

#include <cxxabi.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace engine {

using Json = nlohmann::json;

// ---- errors ----

std::string FieldPath::Describe() const {
  // Empty parts are left out, and the separator before the field depends on whether an object came
  // first: with only field "hp" set the result is "<text>: field 'hp'".
  std::string out = file.empty() ? std::string("<text>") : file;
  if (!objectPath.empty()) out += ": object '" + objectPath + "'";
  if (!field.empty()) out += (objectPath.empty() ? ": field '" : ", field '") + field + "'";
  return out;
}

std::string LoadError::Describe() const { return where.Describe() + ": " + message; }

namespace {
// Limits are written out in full (1000000); values read from floats keep their six digits (1e+23).
std::string Short(double v, int digits = 15) {
  // Room enough for 15 digits plus sign, point and a three-digit exponent; snprintf would cut a
  // longer text rather than overrun.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}
}  // namespace

std::string FieldRange::Refusal(double value) const {
  // Written as negated comparisons so that NaN, for which each comparison is false, counts as
  // below the minimum and is refused.
  const bool belowMin = aboveMin ? !(value > min) : !(value >= min);
  if (!belowMin && value <= max) return {};
  // The default limits of FieldRange stand for "no limit" and must not be printed as numbers;
  // comparing against them picks the wording.
  constexpr double kNone = std::numeric_limits<double>::max();
  const std::string u = *unit ? std::string(" ") + unit : std::string();
  std::string allowed;
  // With min 0, max 1e6, aboveMin and unit "kg", the value 0 gives "must be above 0 and at most
  // 1000000 kg, not 0".
  if (min > -kNone && max < kNone)
    allowed =
        (aboveMin ? "above " : "from ") + Short(min) + (aboveMin ? " and at most " : " to ") + Short(max);
  else if (min > -kNone)
    allowed = (aboveMin ? "above " : "at least ") + Short(min);
  else
    allowed = "at most " + Short(max);
  return "must be " + allowed + u + ", not " + Short(value, 6);
}

// ---- type information ----

bool TypeInfo::IsA(const TypeInfo& other) const {
  // Types are compared by address, which works because the registry keeps one heap-allocated
  // TypeInfo per type. A type counts as being itself.
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
  // The search runs from the derived type towards its bases, so a derived field hides a base field
  // of the same name.
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& f : t->fields)
      if (f.name == fieldName) return &f;
  return nullptr;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
  std::vector<const TypeInfo*> chain;
  // The chain is collected from derived to base and then walked backwards, which puts base fields
  // first. The returned pointers point into the fields vectors, so they are good only until a
  // field is added to one of those types.
  for (const TypeInfo* t = this; t; t = t->base) chain.push_back(t);
  std::vector<const FieldInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const auto& f : (*it)->fields) out.push_back(&f);
  return out;
}

// byType owns the entries; byName and ordered only point at them. The unique_ptr keeps each
// TypeInfo at a fixed address while the maps rehash, which those pointers, TypeInfo::base and the
// references handed out rely on.
struct TypeRegistry::Impl {
  std::unordered_map<std::type_index, std::unique_ptr<TypeInfo>> byType;
  std::unordered_map<std::string, TypeInfo*> byName;  // registered names and aliases
  std::vector<TypeInfo*> ordered;
};

TypeRegistry::TypeRegistry() : impl_(std::make_shared<Impl>()) {}

TypeRegistry& TypeRegistry::Get() {
  // Built at the first call, so types can be registered from static initialisers in other source
  // files whatever order those run in. The tables themselves have no lock.
  static TypeRegistry registry;
  return registry;
}

namespace {
std::string Demangled(std::type_index type) {
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, so it must be released with free, not delete. If
  // demangling fails the raw type name is used.
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && d ? std::string(d.get()) : std::string(type.name());
  // Drop namespaces (but keep template arguments whole): "ns::Outer<ns::A>" -> "Outer<ns::A>".
  int depth = 0;
  // Position just after the last "::" seen outside angle brackets. For "ns::Outer<ns::A>" it
  // becomes 4, and the "::" at depth 1 is skipped.
  std::size_t cut = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (full[i] == '<') ++depth;
    if (full[i] == '>') --depth;
    if (depth == 0 && full[i] == ':' && i + 1 < full.size() && full[i + 1] == ':') cut = i + 2;
  }
  return full.substr(cut);
}
}  // namespace

// Looks a type up or creates it. A new entry is in the tables before the caller lists its fields,
// so acquiring the same type again during that listing finds the entry with fresh false instead of
// starting over. For a known type the kind stays that of the first call.
TypeInfo& TypeRegistry::Acquire(std::type_index type, std::string name, TypeKind kind, bool& fresh) {
  Impl& r = *impl_;
  auto it = r.byType.find(type);
  if (it != r.byType.end()) {
    fresh = false;
    TypeInfo& info = *it->second;
    // A type may first be entered under its C++ name and be given its file name later. An empty
    // name leaves the current one, and a name that already leads to this same type, such as an
    // alias, is accepted.
    if (!name.empty() && name != info.name) {
      auto taken = r.byName.find(name);
      if (taken != r.byName.end() && taken->second != &info)
        throw std::logic_error("type name '" + name + "' is registered twice (" + Demangled(type) + " and " +
                               Demangled(taken->second->type) + "); give one of them another name");
      auto old = r.byName.find(info.name);
      // The old name may belong to another type: if a::Wheel and b::Wheel both came in without a
      // name, "Wheel" leads to the first only, and renaming the second must not remove that entry.
      // Aliases are separate entries and survive a rename.
      if (old != r.byName.end() && old->second == &info) r.byName.erase(old);
      info.name = name;
      r.byName[name] = &info;
    }
    return info;
  }
  fresh = true;
  auto info = std::make_unique<TypeInfo>();
  info->type = type;
  info->kind = kind;
  // Read before the next line moves name away. It also decides below whether a name clash is an
  // error.
  const bool implicitName = name.empty();
  info->name = implicitName ? Demangled(type) : std::move(name);
  auto taken = r.byName.find(info->name);
  // A clash between C++ names is tolerated: the later type gets no byName entry and is found by
  // type_index only until it is given a name of its own. A clash of an explicit name throws before
  // anything is inserted, so the tables stay as they were.
  if (taken != r.byName.end()) {
    if (!implicitName)
      throw std::logic_error("type name '" + info->name + "' is registered twice (" + Demangled(type) + " and " +
                             Demangled(taken->second->type) + "); give one of them another name");
  } else {
    r.byName[info->name] = info.get();
  }
  // Taken before info is moved into the map; the object stays where it is on the heap, so the
  // reference remains good.
  TypeInfo& ref = *info;
  r.ordered.push_back(info.get());
  r.byType.emplace(type, std::move(info));
  return ref;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = impl_->byName.find(std::string(name));
  return it == impl_->byName.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
  auto it = impl_->byType.find(type);
  return it == impl_->byType.end() ? nullptr : it->second.get();
}

void TypeRegistry::Alias(std::string formerName, std::string_view currentName) {
  auto it = impl_->byName.find(std::string(currentName));
  if (it == impl_->byName.end())
    throw std::logic_error("Alias('" + formerName + "', '" + std::string(currentName) +
                           "'): register the current name first");
  // The alias points at the entry, not at the current name, so later renames do not break it. An
  // existing entry under formerName is redirected. The right side is evaluated before the
  // insertion, which could rehash and invalidate the iterator.
  impl_->byName[std::move(formerName)] = it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
  return std::vector<const TypeInfo*>(impl_->ordered.begin(), impl_->ordered.end());
}

// ---- helpers the field traits call ----

namespace reflection {

void Error(LoadContext& ctx, std::string message) { ctx.Error(std::move(message)); }

// Words the offending value for an "expected ..., got ..." message: containers are only named,
// long texts are shortened, and numbers, booleans and null appear as JSON writes them.
std::string Got(const Json& value) {
  switch (value.type()) {
    case Json::value_t::array:
      return value.empty() ? "an empty list" : "a list";
    case Json::value_t::object:
      return value.empty() ? "an empty object" : "an object";
    case Json::value_t::string: {
      const auto& s = value.get_ref<const std::string&>();
      // The replace handler matters because dump throws on invalid UTF-8 by default, and an error
      // message must not fail on the bad text it reports.
      if (s.size() <= 48) return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
      // The cut counts bytes and can split a multi-byte character; the replace handler turns the
      // broken remainder into a replacement mark.
      return Json(s.substr(0, 45)).dump(-1, ' ', false, Json::error_handler_t::replace) + "...";
    }
    case Json::value_t::discarded:
      return "nothing";
    default:
      return value.dump();
  }
}

std::size_t ErrorCount(const LoadContext& ctx) { return ctx.errors.size(); }

bool CheckRange(double value, const FieldRange& range, LoadContext& ctx) {
  std::string why = range.Refusal(value);
  if (why.empty()) return true;
  ctx.Error(std::move(why));
  return false;
}

namespace {
template <std::size_t N>
bool CheckParts(const float (&parts)[N], const FieldRange& range, LoadContext& ctx) {
  // Only three names, so N must not exceed 3.
  static constexpr const char* kNames[] = {"x", "y", "z"};
  bool ok = true;
  // Goes on after a bad part so that one load reports them all: [-5, 0, -1] with only a minimum of
  // 0 gives one error for x and one for z.
  for (std::size_t i = 0; i < N; ++i) {
    std::string why = range.Refusal(parts[i]);
    if (why.empty()) continue;
    ctx.Error(std::string(kNames[i]) + " " + why);
    ok = false;
  }
  return ok;
}
}  // namespace

bool CheckRange(const Vector2& value, const FieldRange& range, LoadContext& ctx) {
  const float parts[2] = {value.x, value.y};
  return CheckParts(parts, range, ctx);
}

bool CheckRange(const Vector3& value, const FieldRange& range, LoadContext& ctx) {
  const float parts[3] = {value.x, value.y, value.z};
  return CheckParts(parts, range, ctx);
}

void ExpectedError(LoadContext& ctx, std::string_view expected, const Json& got) {
  ctx.Error("expected " + std::string(expected) + ", got " + Got(got));
}

// The old length is stored before anything is appended, so the destructor can cut the path back.
// Nested scopes turn "Vehicle" into "Vehicle.wheels", "Vehicle.wheels[2]" and
// "Vehicle.wheels[2].radius".
FieldScope::FieldScope(LoadContext& ctx, std::string_view name) : ctx_(ctx), previousLength_(ctx.where.field.size()) {
  if (!ctx.where.field.empty()) ctx.where.field += '.';
  ctx.where.field += name;
}

FieldScope::FieldScope(LoadContext& ctx, std::size_t index) : ctx_(ctx), previousLength_(ctx.where.field.size()) {
  ctx.where.field += '[' + std::to_string(index) + ']';
}

// Truncating undoes exactly this scope's part only if scopes end in the reverse order of their
// creation, so keep them as local variables.
FieldScope::~FieldScope() { ctx_.where.field.resize(previousLength_); }

// Checks the form of a reference and queues its id, since the object it names may come later in
// the file. The handle at out is filled in afterwards, so it must stay at its address until then.
// Null leaves it untouched.
void ReadReference(LoadContext& ctx, const Json& value, const ReferenceTarget& target, Handle* out) {
  if (value.is_null()) return;
  if (!value.is_string()) {
    ExpectedError(ctx, "the id of " + DisplayName(target.type) + " (text) or null", value);
    return;
  }
  // Checked after null, so a data asset may still hold a reference field as long as its value is
  // null.
  if (!ctx.allowReferences) {
    ctx.Error("object references are not possible here (data assets belong to no scene); use null");
    return;
  }
  ctx.AddFixup(value.get<std::string>(), target, out);
}

Json WriteReference(Handle target) {
  const WriteIds* ids = CurrentWriteIds();
  // A reference is written as null when no id table is active, when it is empty, or when its
  // object is gone. A live target that has no id in the table also ends up as null below.
  if (!ids || target.IsNull() || !HandleTable::Resolve(target)) return nullptr;
  auto it = ids->find(target.Pack());
  return it == ids->end() ? Json() : Json(it->second);
}

Handle RemapReference(CopyContext& ctx, Handle source) { return ctx.Remap(source); }

bool IsGameObject(const HandleTarget* target) { return dynamic_cast<const GameObject*>(target) != nullptr; }
std::type_index GameObjectType() { return typeid(GameObject); }

std::string DisplayName(std::type_index type) {
  // Answered before the registry is asked, so the name does not depend on GameObject being
  // registered.
  if (type == typeid(GameObject)) return "GameObject";
  if (const TypeInfo* info = TypeRegistry::Get().Find(type)) return info->name;
  return Demangled(type);
}

namespace {
std::string FieldList(const TypeInfo& info) {
  std::string out;
  for (const FieldInfo* f : info.AllFields()) out += (out.empty() ? "" : ", ") + f->name;
  return out.empty() ? "it has none" : "its fields: " + out;
}
}  // namespace

// Keys drive the reading, so a field the file leaves out keeps the value the owner already has. A
// bad field does not stop the loop, and the remaining ones are still read and checked.
void ReadRecord(const TypeInfo& info, void* owner, const Json& value, LoadContext& ctx) {
  if (!value.is_object()) {
    ExpectedError(ctx, "an object of " + info.name + " fields", value);
    return;
  }
  for (const auto& [key, v] : value.items()) {
    // Opened before the lookup so that the error for an unknown key also carries that key in its
    // path.
    FieldScope scope(ctx, key);
    const FieldInfo* f = info.FindField(key);
    if (!f) {
      ctx.Error("unknown field '" + key + "' of " + info.name + " (" + FieldList(info) + ")");
      continue;
    }
    f->read(owner, v, ctx);
  }
}

Json WriteRecord(const TypeInfo& info, const void* owner) {
  Json out = Json::object();
  // Base fields come first, so when a derived field has the same name its value overwrites the
  // base one, matching the field FindField would read.
  for (const FieldInfo* f : info.AllFields()) out[f->name] = f->write(owner);
  return out;
}

void CopyRecord(const TypeInfo& info, const void* src, void* dst, CopyContext& ctx) {
  for (const FieldInfo* f : info.AllFields()) f->copy(src, dst, ctx);
}

// Accepts a member's name, matched with case, or its number. out is written only on success.
bool ReadEnum(LoadContext& ctx, const Json& value, const EnumEntry* entries, std::size_t count, std::int64_t& out) {
  auto names = [&] {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += (i ? ", " : "") + std::string(entries[i].name);
    return s;
  };
  if (value.is_string()) {
    const auto& name = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < count; ++i)
      if (name == entries[i].name) {
        out = entries[i].value;
        return true;
      }
    ctx.Error("unknown value " + Got(value) + " (one of: " + names() + ")");
    return false;
  }
  if (value.is_number_integer()) {
    const bool isUnsigned = value.is_number_unsigned();
    const auto u = value.get<std::uint64_t>();
    // Numbers above the signed maximum are kept from the cast: 18446744073709551615 would turn
    // into -1 and could match a member with that value. For a negative number u has wrapped, but
    // it is not used then.
    if (!isUnsigned || u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      const std::int64_t n = isUnsigned ? static_cast<std::int64_t>(u) : value.get<std::int64_t>();
      for (std::size_t i = 0; i < count; ++i)
        if (entries[i].value == n) {
          out = n;
          return true;
        }
    }
    ctx.Error("no member has the number " + value.dump() + " (one of: " + names() + ")");
    return false;
  }
  ExpectedError(ctx, "a member name (one of: " + names() + ") or its number", value);
  return false;
}

Json WriteEnum(std::int64_t value, const EnumEntry* entries, std::size_t count) {
  // When two members share a value, the one listed first gives the name. A value without an entry
  // is written as its plain number.
  for (std::size_t i = 0; i < count; ++i)
    if (entries[i].value == value) return entries[i].name;
  return value;
}

void ReadFromJsonError(LoadContext& ctx, const std::string& error) { ctx.Error(error); }

}  // namespace reflection

// ---- simple field types ----

namespace {

bool ReadNumber(const Json& j, double& out, LoadContext& ctx, std::string_view expected = "a number") {
  if (!j.is_number()) {
    reflection::ExpectedError(ctx, expected, j);
    return false;
  }
  out = j.get<double>();
  return true;
}

bool ReadFloat(const Json& j, float& out, LoadContext& ctx, std::string_view expected = "a number") {
  double d = 0;
  if (!ReadNumber(j, d, ctx, expected)) return false;
  // Tested as a double, before narrowing, because converting a double beyond the float range is
  // undefined; 1e39 is refused here.
  if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX)) {
    ctx.Error("the number " + j.dump() + " is out of range for a float");
    return false;
  }
  out = static_cast<float>(d);
  return true;
}

// [a, b, ...] of exactly n numbers.
bool ReadFloats(const Json& j, float* out, std::size_t n, LoadContext& ctx, std::string_view expected) {
  if (!j.is_array() || j.size() != n) {
    reflection::ExpectedError(ctx, expected, j);
    return false;
  }
  // Four places, so n must not exceed 4. Collecting here first leaves out untouched when a later
  // element turns out to be bad.
  float tmp[4] = {};
  for (std::size_t i = 0; i < n; ++i) {
    // Checked here rather than left to ReadFloat so that the message gives the whole expected form
    // and the element's index.
    if (!j[i].is_number()) {
      ctx.Error("expected " + std::string(expected) + ", element " + std::to_string(i) + " is " +
                reflection::Got(j[i]));
      return false;
    }
    if (!ReadFloat(j[i], tmp[i], ctx)) return false;
  }
  std::copy(tmp, tmp + n, out);
  return true;
}

// Keeps written Euler angles readable: 89.99999 -> 90.
float Tidy(float v) {
  // Rounds to four decimals: 89.99999 becomes about 899999.9, rounds to 900000 and is divided back
  // to 90.
  const float r = std::round(v * 10000.0f) / 10000.0f;
  // Negative zero compares equal to zero, so this returns a plain 0 and files do not show "-0.0".
  return r == 0.0f ? 0.0f : r;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FieldTraits<bool>::TypeName() { return "bool"; }
void FieldTraits<bool>::Read(bool& value, const Json& j, LoadContext& ctx) {
  // Numbers do not stand in for booleans: 0 and 1 are refused.
  if (!j.is_boolean()) return reflection::ExpectedError(ctx, "true or false", j);
  value = j.get<bool>();
}
Json FieldTraits<bool>::Write(const bool& value) { return value; }

std::string FieldTraits<std::int32_t>::TypeName() { return "int"; }
void FieldTraits<std::int32_t>::Read(std::int32_t& value, const Json& j, LoadContext& ctx) {
  if (j.is_number_integer()) {
    // The parser stores non-negative integers as unsigned and negative ones as signed, so each is
    // compared in its own type before narrowing. 3000000000 takes this branch, exceeds 2147483647
    // and is reported instead of wrapping.
    if (j.is_number_unsigned()) {
      const auto u = j.get<std::uint64_t>();
      if (u <= std::uint64_t(std::numeric_limits<std::int32_t>::max())) {
        value = static_cast<std::int32_t>(u);
        return;
      }
    } else {
      const auto n = j.get<std::int64_t>();
      if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()) {
        value = static_cast<std::int32_t>(n);
        return;
      }
    }
    return ctx.Error("the number " + j.dump() + " is out of range for an int (-2147483648..2147483647)");
  }
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // Whole numbers written with a point or exponent are accepted, such as 2.0 or 1e3, while 2.5
    // is not. The range is tested before the cast, which would be undefined outside it.
    if (std::floor(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
        d <= std::numeric_limits<std::int32_t>::max()) {
      value = static_cast<std::int32_t>(d);
      return;
    }
    return reflection::ExpectedError(ctx, "a whole number", j);
  }
  reflection::ExpectedError(ctx, "a whole number", j);
}
Json FieldTraits<std::int32_t>::Write(const std::int32_t& value) { return value; }

std::string FieldTraits<float>::TypeName() { return "float"; }
void FieldTraits<float>::Read(float& value, const Json& j, LoadContext& ctx) { ReadFloat(j, value, ctx); }
// JSON holds the value as a double, so 0.1f is written as 0.10000000149011612; it is longer than
// what was typed but reads back as the same float.
Json FieldTraits<float>::Write(const float& value) { return value; }

std::string FieldTraits<double>::TypeName() { return "double"; }
void FieldTraits<double>::Read(double& value, const Json& j, LoadContext& ctx) {
  double d = 0;
  if (ReadNumber(j, d, ctx)) value = d;
}
Json FieldTraits<double>::Write(const double& value) { return value; }

std::string FieldTraits<std::string>::TypeName() { return "string"; }
void FieldTraits<std::string>::Read(std::string& value, const Json& j, LoadContext& ctx) {
  if (!j.is_string()) return reflection::ExpectedError(ctx, "a text", j);
  value = j.get<std::string>();
}
Json FieldTraits<std::string>::Write(const std::string& value) { return value; }

std::string FieldTraits<Vector2>::TypeName() { return "Vector2"; }
void FieldTraits<Vector2>::Read(Vector2& value, const Json& j, LoadContext& ctx) {
  // Left uninitialised on purpose of use: it is read only after ReadFloats has filled both places.
  float v[2];
  if (ReadFloats(j, v, 2, ctx, "[x, y]")) value = {v[0], v[1]};
}
Json FieldTraits<Vector2>::Write(const Vector2& value) { return Json::array({value.x, value.y}); }

std::string FieldTraits<Vector3>::TypeName() { return "Vector3"; }
void FieldTraits<Vector3>::Read(Vector3& value, const Json& j, LoadContext& ctx) {
  float v[3];
  if (ReadFloats(j, v, 3, ctx, "[x, y, z]")) value = {v[0], v[1], v[2]};
}
Json FieldTraits<Vector3>::Write(const Vector3& value) { return Json::array({value.x, value.y, value.z}); }

std::string FieldTraits<Quaternion>::TypeName() { return "Quaternion"; }
void FieldTraits<Quaternion>::Read(Quaternion& value, const Json& j, LoadContext& ctx) {
  float v[3];
  if (ReadFloats(j, v, 3, ctx, "Euler angles in degrees [x, y, z]")) value = Euler(v[0], v[1], v[2]);
}
// Only the rotation is kept, not the angles once typed, so the written angles can differ from
// those in the file that was read.
Json FieldTraits<Quaternion>::Write(const Quaternion& value) {
  const Vector3 e = EulerAngles(value);
  return Json::array({Tidy(e.x), Tidy(e.y), Tidy(e.z)});
}

std::string FieldTraits<Color>::TypeName() { return "Color"; }
void FieldTraits<Color>::Read(Color& value, const Json& j, LoadContext& ctx) {
  constexpr std::string_view expected = "a colour: [r, g, b], [r, g, b, a] or \"#RRGGBB[AA]\"";
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    // 7 characters are '#' and three pairs of digits, 9 add a pair for alpha.
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      float c[4] = {1, 1, 1, 1};
      bool ok = true;
      // For "#FF8000" the pairs at 1, 3 and 5 give 1, 128/255 (about 0.502) and 0. The loop ends
      // at 7, so alpha keeps its preset 1.
      for (std::size_t i = 1, k = 0; i + 1 < s.size(); i += 2, ++k) {
        const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        // The loop runs on after a bad digit; what it stores then is dropped because ok stays
        // false.
        if (hi < 0 || lo < 0) ok = false;
        c[k] = float(hi * 16 + lo) / 255.0f;
      }
      if (ok) {
        value = {c[0], c[1], c[2], c[3]};
        return;
      }
    }
    return reflection::ExpectedError(ctx, expected, j);
  }
  // With three numbers alpha keeps the preset 1. Parts are checked only as floats, so values
  // outside 0 to 1 are accepted.
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    float c[4] = {1, 1, 1, 1};
    if (ReadFloats(j, c, j.size(), ctx, expected)) value = {c[0], c[1], c[2], c[3]};
    return;
  }
  reflection::ExpectedError(ctx, expected, j);
}
Json FieldTraits<Color>::Write(const Color& value) { return Json::array({value.r, value.g, value.b, value.a}); }

std::string FieldTraits<LayerMask>::TypeName() { return "LayerMask"; }
void FieldTraits<LayerMask>::Read(LayerMask& value, const Json& j, LoadContext& ctx) {
  constexpr std::string_view expected = "a layer mask: a number or a list of layer names";
  // The second test lets in non-negative numbers held as signed, as JSON built in code can have
  // them. Negative and fractional numbers fall through to the error at the end.
  if (j.is_number_unsigned() || (j.is_number_integer() && j.get<std::int64_t>() >= 0)) {
    const auto n = j.get<std::uint64_t>();
    if (n > 0xFFFFFFFFull) return ctx.Error("the layer mask " + j.dump() + " has bits beyond layer 31");
    value.value = static_cast<std::uint32_t>(n);
    return;
  }
  if (j.is_array()) {
    // Names are gathered in a separate mask, so one unknown name leaves the field as it was.
    LayerMask mask;
    for (std::size_t i = 0; i < j.size(); ++i) {
      reflection::FieldScope scope(ctx, i);
      if (!j[i].is_string()) return reflection::ExpectedError(ctx, "a layer name", j[i]);
      const int layer = Layers::NameToLayer(j[i].get<std::string>());
      if (layer < 0)
        return ctx.Error("unknown layer " + reflection::Got(j[i]) +
                         " (name it in ProjectSettings/layers.json or use a mask number)");
      // Layer 3 adds the bit of value 8. Naming a layer twice changes nothing, and the unsigned 1
      // keeps the shift defined up to layer 31.
      mask.value |= 1u << layer;
    }
    value = mask;
    return;
  }
  reflection::ExpectedError(ctx, expected, j);
}
// Written as a number, not as names, so the bits stay the same if layers are renamed later.
Json FieldTraits<LayerMask>::Write(const LayerMask& value) { return value.value; }

}  // namespace engine
