// Field registration for components, records and data assets. Each type lists its fields once
// (name and member; the default is the member's initialiser) and the same list serves loading and
// validating scene files, copying templates (Instantiate) and the debug inspector.
//
//   void Vehicle::Reflect(engine::TypeBuilder<Vehicle>& t) {
//     t.Base<engine::Component>();
//     t.Field("hp", &Vehicle::hp);
//     t.Field("wheels", &Vehicle::wheels);      // std::vector<Wheel>, Wheel has its own Reflect
//     t.Field("spline", &Vehicle::spline);      // WeakRef<VehicleSplineFollow2>
//     t.Field("setup", &Vehicle::setup);        // AssetRef<VehicleSetup>
//   }
//   engine::TypeRegistry::Get().RegisterComponent<Vehicle>("Vehicle");   // from the library's RegisterTypes()
//
// Supported field types: bool, int32, float, double, std::string, Vector2, Vector3, Quaternion (as Euler
// degrees in files), Color, enums with EnumTraits, LayerMask, WeakRef<GameObject>, WeakRef<C> for any
// component type C (a Transform reference names an object), AssetRef<T>, TemplateRef, AnimationCurve,
// std::vector<T> of any of these, and records (structs with a static Reflect(TypeBuilder<R>&)).
#pragma once

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace engine {

class Component;
class GameObject;
class DataAsset;
struct TypeInfo;

// Where a value being read sits, for error messages: file, object path ("Root/Car/WheelFL"), field path
// ("Vehicle.wheels[2].radius").
struct FieldPath {
  std::string file;
  std::string objectPath;
  std::string field;
  std::string Describe() const;  // "levels/first.json: object 'Root/Car', field 'Vehicle.hp'"
};

// Error raised while reading data; loading collects them and refuses the whole file.
struct LoadError {
  FieldPath where;
  std::string message;  // what was wrong and how to fix it
  std::string Describe() const;
};

// The values a number field (or each part of a vector field) may take in files; a value outside them is
// an error that names the file, the object and the field. Setters called at run time keep their own checks.
//   t.Field("mass", &Rigidbody::mass_, {.min = 0, .max = 1e6, .aboveMin = true, .unit = "kg"});
struct FieldRange {
  double min = -std::numeric_limits<double>::max();
  double max = std::numeric_limits<double>::max();
  bool aboveMin = false;  // min itself is refused (a mass is above 0)
  const char* unit = "";  // shown after the numbers: "kg", "m"
  // "" when `value` is inside; else what is allowed, in words ("must be above 0 and at most 1e+06 kg").
  std::string Refusal(double value) const;
};

// How far from the origin (and how large) things in a level may be, in metres: beyond this the physics'
// single-precision numbers lose the centimetres the game needs.
inline constexpr double kMaxWorldCoordinate = 1e5;
inline constexpr FieldRange kWorldCoordinateRange{-kMaxWorldCoordinate, kMaxWorldCoordinate, false, "m"};
// A transform's scale: enough to stretch a unit box over a course, not enough to overflow its sizes.
inline constexpr FieldRange kScaleRange{-1e4, 1e4};

class LoadContext;  // defined in SceneLoader.h: id table, deferred reference fix-ups, errors
class CopyContext;  // defined in Instantiate.h: source -> copy handle map for reference remapping

// Operations on one field of an instance, type-erased. `owner` is the Component* of a component, the
// DataAsset* of a data asset, or the record itself, converted to void*.
struct FieldInfo {
  std::string name;
  std::string typeName;          // "float", "Rigidbody", "list<Wheel>", "asset<VehicleSetup>", ...
  nlohmann::json defaultValue;   // the default-constructed instance's value, as it would be written
  std::function<void(void* owner, const nlohmann::json& value, LoadContext& ctx)> read;
  std::function<nlohmann::json(const void* owner)> write;
  std::function<void(const void* src, void* dst, CopyContext& ctx)> copy;
};

enum class TypeKind { Component, Record, Asset };

struct TypeInfo {
  std::string name;                      // the name files use ("Rigidbody", "Vehicle")
  std::type_index type = typeid(void);
  TypeKind kind = TypeKind::Record;
  const TypeInfo* base = nullptr;
  std::vector<FieldInfo> fields;         // own fields only; AllFields() walks the bases first
  std::function<std::unique_ptr<Component>()> createComponent;  // set for concrete component types
  // Component types: which of the per-frame hooks (FixedUpdate, Update, LateUpdate) the type overrides,
  // as ComponentHooks bits. The frame loop calls a component only in the phases its type has.
  std::uint8_t hooks = 0xFF;
  std::function<std::shared_ptr<DataAsset>()> createAsset;      // set for concrete data asset types

  bool IsA(const TypeInfo& other) const;
  const FieldInfo* FindField(std::string_view fieldName) const;  // searches bases too
  std::vector<const FieldInfo*> AllFields() const;
};

// Enumerations readable from files by member name (or by number).
//   template <> struct engine::EnumTraits<BotType> {
//     static constexpr std::pair<BotType, const char*> entries[] = {{BotType::Bot1, "Bot1"}, ...};
//   };
template <class E>
struct EnumTraits;

template <class T>
class TypeBuilder {
 public:
  // The prototype is a default-constructed instance the field defaults are read from (may be null).
  explicit TypeBuilder(TypeInfo& info, const T* prototype = nullptr);
  template <class B>
  void Base();
  template <class M>
  void Field(std::string name, M T::*member);
  // A number or vector field whose values in files must lie in `range`.
  template <class M>
  void Field(std::string name, M T::*member, FieldRange range);

  const TypeInfo& info() const { return info_; }

 private:
  TypeInfo& info_;
  const T* prototype_ = nullptr;
};

class TypeRegistry {
 public:
  static TypeRegistry& Get();

  template <class C>
  const TypeInfo& RegisterComponent(std::string name);  // C::Reflect(TypeBuilder<C>&) is called once
  template <class R>
  const TypeInfo& RegisterRecord(std::string name);     // also done implicitly for field records
  template <class A>
  const TypeInfo& RegisterAsset(std::string name);      // data assets loaded by AssetRef<A>

  const TypeInfo* Find(std::string_view name) const;    // by name; also finds former names (Alias)
  const TypeInfo* Find(std::type_index type) const;
  template <class T>
  const TypeInfo* Find() const { return Find(std::type_index(typeid(T))); }
  void Alias(std::string formerName, std::string_view currentName);
  std::vector<const TypeInfo*> All() const;

 private:
  template <class T>
  friend class TypeBuilder;
  struct Impl;
  std::shared_ptr<Impl> impl_;
  TypeRegistry();
  // The entry of a type, created on first use; `fresh` tells the caller to list its fields. A non-empty
  // name (re)names it; registering two types under one name is a programming error (throws).
  TypeInfo& Acquire(std::type_index type, std::string name, TypeKind kind, bool& fresh);
  template <class B>
  const TypeInfo& RegisterBase(const B* prototype);
  template <class T>
  static void Reflect(TypeInfo& info, const T* prototype);
};

}  // namespace engine

#include "engine/core/ReflectionImpl.h"  // templates: FieldTraits and the builder's definitions
