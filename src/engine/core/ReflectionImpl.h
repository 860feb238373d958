// Template half of Reflection.h: how each field type is read from a file, written back and copied.
// The heavy lifting (error text, reference resolution, record walking) is out of line in Reflection.cpp
// so that including this stays cheap.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Layers.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace engine {

class DataAsset;

// One field type's operations. Specialise for a new value type:
//   static std::string TypeName();
//   static void Read(T& value, const nlohmann::json& j, LoadContext& ctx);   // errors go to ctx
//   static nlohmann::json Write(const T& value);
//   static void Copy(const T& src, T& dst, CopyContext& ctx);
// A type without a specialisation fails to compile at the Field() that names it.
template <class T>
struct FieldTraits;

namespace reflection {

// Records an error at the field being read (file, object path and field path come from the context).
void Error(LoadContext& ctx, std::string message);
// "expected a number, got \"fast\"": the value as it stood in the file, shortened when long.
std::string Got(const nlohmann::json& value);
void ExpectedError(LoadContext& ctx, std::string_view expected, const nlohmann::json& got);

// Extends the context's field path for the scope: ".name" (or "name" at the top) and "[i]".
class FieldScope {
 public:
  FieldScope(LoadContext& ctx, std::string_view name);
  FieldScope(LoadContext& ctx, std::size_t index);
  ~FieldScope();
  FieldScope(const FieldScope&) = delete;
  FieldScope& operator=(const FieldScope&) = delete;

 private:
  LoadContext& ctx_;
  std::size_t previousLength_;
};

// What a reference field may point at.
struct ReferenceTarget {
  std::type_index type;                       // GameObject or a component type
  bool (*accepts)(const HandleTarget* target);  // the dynamic type check
};
// Reads a string id (or null) and fills *out once every object of the file exists. Wrong-type and
// dangling ids are errors. An object id given for a component type means that component on the object.
void ReadReference(LoadContext& ctx, const nlohmann::json& value, const ReferenceTarget& target, Handle* out);
// The id the scene writer gave the target, or null (no writer active, target gone or outside the file).
nlohmann::json WriteReference(Handle target);
// The copy of the target when it is inside the tree being copied; the handle itself otherwise.
Handle RemapReference(CopyContext& ctx, Handle source);

bool IsGameObject(const HandleTarget* target);
std::type_index GameObjectType();
// The registered name of a type, or its C++ name without namespaces.
std::string DisplayName(std::type_index type);

// Records walk their TypeInfo's fields (owner points at the record).
void ReadRecord(const TypeInfo& info, void* owner, const nlohmann::json& value, LoadContext& ctx);
nlohmann::json WriteRecord(const TypeInfo& info, const void* owner);
void CopyRecord(const TypeInfo& info, const void* src, void* dst, CopyContext& ctx);

// Enumerations: the member name, or its number.
struct EnumEntry {
  std::int64_t value;
  const char* name;
};
bool ReadEnum(LoadContext& ctx, const nlohmann::json& value, const EnumEntry* entries, std::size_t count,
              std::int64_t& out);
nlohmann::json WriteEnum(std::int64_t value, const EnumEntry* entries, std::size_t count);

// Range checks of TypeBuilder::Field(name, member, range): true when inside, else an error in ctx.
std::size_t ErrorCount(const LoadContext& ctx);
bool CheckRange(double value, const FieldRange& range, LoadContext& ctx);
bool CheckRange(const Vector2& value, const FieldRange& range, LoadContext& ctx);
bool CheckRange(const Vector3& value, const FieldRange& range, LoadContext& ctx);
inline bool CheckRange(float value, const FieldRange& range, LoadContext& ctx) {
  return CheckRange(static_cast<double>(value), range, ctx);
}
inline bool CheckRange(std::int32_t value, const FieldRange& range, LoadContext& ctx) {
  return CheckRange(static_cast<double>(value), range, ctx);
}

// Types that already convert to and from JSON themselves (AnimationCurve).
void ReadFromJsonError(LoadContext& ctx, const std::string& error);

template <class T>
concept HasReflect = requires(TypeBuilder<T>& b) { T::Reflect(b); };
template <class T>
concept JsonCodable = requires(const nlohmann::json& j, std::string& error, const T& t) {
  { T::FromJson(j, error) } -> std::convertible_to<T>;
  { t.ToJson() } -> std::convertible_to<nlohmann::json>;
};
template <class E>
concept HasEnumTraits = std::is_enum_v<E> && requires { EnumTraits<E>::entries; };

// Converts the type-erased owner pointer to the type that declares the field: components are passed as
// Component*, data assets as DataAsset*, records as themselves (so multiple inheritance stays correct).
template <class T>
T* OwnerCast(void* owner) {
  if constexpr (std::is_base_of_v<Component, T>)
    return static_cast<T*>(static_cast<Component*>(owner));
  else if constexpr (std::is_base_of_v<DataAsset, T>)
    return static_cast<T*>(static_cast<DataAsset*>(owner));
  else
    return static_cast<T*>(owner);
}
template <class T>
const T* OwnerCast(const void* owner) {
  return OwnerCast<T>(const_cast<void*>(owner));
}

template <class R>
const TypeInfo& RecordInfo();

}  // namespace reflection

// Scalars and maths values: out of line in Reflection.cpp.
#define ENGINE_SIMPLE_FIELD_TRAITS(T)                                          \
  template <>                                                                  \
  struct FieldTraits<T> {                                                      \
    static std::string TypeName();                                             \
    static void Read(T& value, const nlohmann::json& j, LoadContext& ctx);     \
    static nlohmann::json Write(const T& value);                               \
    static void Copy(const T& src, T& dst, CopyContext&) { dst = src; }        \
  };
ENGINE_SIMPLE_FIELD_TRAITS(bool)
ENGINE_SIMPLE_FIELD_TRAITS(std::int32_t)
ENGINE_SIMPLE_FIELD_TRAITS(float)
ENGINE_SIMPLE_FIELD_TRAITS(double)
ENGINE_SIMPLE_FIELD_TRAITS(std::string)
ENGINE_SIMPLE_FIELD_TRAITS(Vector2)
ENGINE_SIMPLE_FIELD_TRAITS(Vector3)
ENGINE_SIMPLE_FIELD_TRAITS(Quaternion)
ENGINE_SIMPLE_FIELD_TRAITS(Color)
ENGINE_SIMPLE_FIELD_TRAITS(LayerMask)
#undef ENGINE_SIMPLE_FIELD_TRAITS

template <class E>
  requires reflection::HasEnumTraits<E>
struct FieldTraits<E> {
  static const reflection::EnumEntry* Entries(std::size_t& count) {
    constexpr std::size_t n = std::size(EnumTraits<E>::entries);
    static const auto table = [] {
      std::vector<reflection::EnumEntry> t;
      for (const auto& [v, name] : EnumTraits<E>::entries) t.push_back({static_cast<std::int64_t>(v), name});
      return t;
    }();
    count = n;
    return table.data();
  }
  static std::string TypeName() { return reflection::DisplayName(typeid(E)); }
  static void Read(E& value, const nlohmann::json& j, LoadContext& ctx) {
    std::size_t n = 0;
    const auto* entries = Entries(n);
    std::int64_t v = 0;
    if (reflection::ReadEnum(ctx, j, entries, n, v)) value = static_cast<E>(v);
  }
  static nlohmann::json Write(const E& value) {
    std::size_t n = 0;
    const auto* entries = Entries(n);
    return reflection::WriteEnum(static_cast<std::int64_t>(value), entries, n);
  }
  static void Copy(const E& src, E& dst, CopyContext&) { dst = src; }
};

template <class T>
struct FieldTraits<WeakRef<T>> {
  static bool Accepts(const HandleTarget* target) {
    if constexpr (std::is_same_v<T, GameObject>)
      return reflection::IsGameObject(target);
    else
      return dynamic_cast<const T*>(target) != nullptr;
  }
  static std::type_index Type() {
    if constexpr (std::is_same_v<T, GameObject>)
      return reflection::GameObjectType();  // GameObject may be incomplete here
    else
      return typeid(T);
  }
  static std::string TypeName() { return "ref<" + reflection::DisplayName(Type()) + ">"; }
  static void Read(WeakRef<T>& value, const nlohmann::json& j, LoadContext& ctx) {
    static_assert(sizeof(WeakRef<T>) == sizeof(Handle), "a weak reference is exactly its handle");
    value.Reset();
    reflection::ReadReference(ctx, j, reflection::ReferenceTarget{Type(), &Accepts}, reinterpret_cast<Handle*>(&value));
  }
  static nlohmann::json Write(const WeakRef<T>& value) { return reflection::WriteReference(value.GetHandle()); }
  static void Copy(const WeakRef<T>& src, WeakRef<T>& dst, CopyContext& ctx) {
    Handle h = reflection::RemapReference(ctx, src.GetHandle());
    *reinterpret_cast<Handle*>(&dst) = h;
  }
};

template <class T>
struct FieldTraits<std::vector<T>> {
  static std::string TypeName() { return "list<" + FieldTraits<T>::TypeName() + ">"; }
  static void Read(std::vector<T>& value, const nlohmann::json& j, LoadContext& ctx) {
    if (!j.is_array()) {
      reflection::ExpectedError(ctx, "a list", j);
      return;
    }
    // Sized once before reading: references are filled in later through pointers to the elements.
    value.clear();
    value.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      reflection::FieldScope scope(ctx, i);
      if constexpr (std::is_same_v<T, bool>) {
        bool b = false;
        FieldTraits<bool>::Read(b, j[i], ctx);
        value[i] = b;
      } else {
        FieldTraits<T>::Read(value[i], j[i], ctx);
      }
    }
  }
  static nlohmann::json Write(const std::vector<T>& value) {
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
      if constexpr (std::is_same_v<T, bool>)
        out.push_back(FieldTraits<bool>::Write(bool(value[i])));
      else
        out.push_back(FieldTraits<T>::Write(value[i]));
    }
    return out;
  }
  static void Copy(const std::vector<T>& src, std::vector<T>& dst, CopyContext& ctx) {
    if constexpr (std::is_same_v<T, bool>) {
      dst = src;
    } else {
      dst.clear();
      dst.resize(src.size());
      for (std::size_t i = 0; i < src.size(); ++i) FieldTraits<T>::Copy(src[i], dst[i], ctx);
    }
  }
};

template <class R>
  requires reflection::HasReflect<R>
struct FieldTraits<R> {
  static std::string TypeName() { return reflection::RecordInfo<R>().name; }
  static void Read(R& value, const nlohmann::json& j, LoadContext& ctx) {
    reflection::ReadRecord(reflection::RecordInfo<R>(), &value, j, ctx);
  }
  static nlohmann::json Write(const R& value) { return reflection::WriteRecord(reflection::RecordInfo<R>(), &value); }
  static void Copy(const R& src, R& dst, CopyContext& ctx) {
    reflection::CopyRecord(reflection::RecordInfo<R>(), &src, &dst, ctx);
  }
};

template <class T>
  requires(reflection::JsonCodable<T> && !reflection::HasReflect<T>)
struct FieldTraits<T> {
  static std::string TypeName() { return reflection::DisplayName(typeid(T)); }
  static void Read(T& value, const nlohmann::json& j, LoadContext& ctx) {
    std::string error;
    T parsed = T::FromJson(j, error);
    if (!error.empty())
      reflection::ReadFromJsonError(ctx, error);
    else
      value = std::move(parsed);
  }
  static nlohmann::json Write(const T& value) { return value.ToJson(); }
  static void Copy(const T& src, T& dst, CopyContext&) { dst = src; }
};

// ---- TypeBuilder ----

template <class T>
TypeBuilder<T>::TypeBuilder(TypeInfo& info, const T* prototype) : info_(info), prototype_(prototype) {}

template <class T>
template <class B>
void TypeBuilder<T>::Base() {
  static_assert(std::is_base_of_v<B, T>, "Base<B>() names a base class of the type");
  if constexpr (!std::is_same_v<B, T>) info_.base = &TypeRegistry::Get().template RegisterBase<B>(prototype_);
}

template <class T>
template <class M>
void TypeBuilder<T>::Field(std::string name, M T::*member) {
  FieldInfo f;
  f.name = std::move(name);
  f.typeName = FieldTraits<M>::TypeName();
  if (prototype_) f.defaultValue = FieldTraits<M>::Write(prototype_->*member);
  f.read = [member](void* owner, const nlohmann::json& value, LoadContext& ctx) {
    FieldTraits<M>::Read(reflection::OwnerCast<T>(owner)->*member, value, ctx);
  };
  f.write = [member](const void* owner) { return FieldTraits<M>::Write(reflection::OwnerCast<T>(owner)->*member); };
  f.copy = [member](const void* src, void* dst, CopyContext& ctx) {
    FieldTraits<M>::Copy(reflection::OwnerCast<T>(src)->*member, reflection::OwnerCast<T>(dst)->*member, ctx);
  };
  info_.fields.push_back(std::move(f));
}

template <class T>
template <class M>
void TypeBuilder<T>::Field(std::string name, M T::*member, FieldRange range) {
  Field(std::move(name), member);
  FieldInfo& f = info_.fields.back();
  f.read = [member, range](void* owner, const nlohmann::json& value, LoadContext& ctx) {
    M& target = reflection::OwnerCast<T>(owner)->*member;
    M read = target;
    const std::size_t errorsBefore = reflection::ErrorCount(ctx);
    FieldTraits<M>::Read(read, value, ctx);
    if (reflection::ErrorCount(ctx) != errorsBefore) return;
    if (reflection::CheckRange(read, range, ctx)) target = read;
  };
}

// ---- TypeRegistry templates ----

template <class C>
const TypeInfo& TypeRegistry::RegisterComponent(std::string name) {
  bool fresh = false;
  TypeInfo& info = Acquire(typeid(C), std::move(name), TypeKind::Component, fresh);
  info.hooks = ComponentHooks::Of<C>();
  if constexpr (!std::is_abstract_v<C>) {
    if (!info.createComponent) info.createComponent = [] { return std::unique_ptr<Component>(std::make_unique<C>()); };
    if (fresh) {
      // Defaults are read off a default-constructed instance: component constructors must not need a scene.
      auto prototype = std::make_unique<C>();
      Reflect<C>(info, prototype.get());
    }
  } else if (fresh) {
    Reflect<C>(info, nullptr);
  }
  if constexpr (!std::is_same_v<C, Component>)
    if (!info.base) info.base = &RegisterComponent<Component>("Component");
  return info;
}

template <class R>
const TypeInfo& TypeRegistry::RegisterRecord(std::string name) {
  bool fresh = false;
  TypeInfo& info = Acquire(typeid(R), std::move(name), TypeKind::Record, fresh);
  if (fresh) {
    const R prototype{};
    Reflect<R>(info, &prototype);
  }
  return info;
}

template <class A>
const TypeInfo& TypeRegistry::RegisterAsset(std::string name) {
  bool fresh = false;
  TypeInfo& info = Acquire(typeid(A), std::move(name), TypeKind::Asset, fresh);
  if constexpr (!std::is_abstract_v<A>) {
    if (!info.createAsset) info.createAsset = [] { return std::shared_ptr<DataAsset>(std::make_shared<A>()); };
    if (fresh) {
      auto prototype = std::make_unique<A>();
      Reflect<A>(info, prototype.get());
    }
  } else if (fresh) {
    Reflect<A>(info, nullptr);
  }
  return info;
}

template <class B>
const TypeInfo& TypeRegistry::RegisterBase(const B* prototype) {
  if constexpr (std::is_same_v<B, Component>) {
    return RegisterComponent<Component>("Component");
  } else {
    constexpr TypeKind kind = std::is_base_of_v<Component, B>   ? TypeKind::Component
                              : std::is_base_of_v<DataAsset, B> ? TypeKind::Asset
                                                                : TypeKind::Record;
    bool fresh = false;
    TypeInfo& info = Acquire(typeid(B), {}, kind, fresh);
    if (fresh) Reflect<B>(info, prototype);
    if constexpr (std::is_base_of_v<Component, B>)
      if (!info.base) info.base = &RegisterComponent<Component>("Component");
    return info;
  }
}

template <class T>
void TypeRegistry::Reflect(TypeInfo& info, const T* prototype) {
  if constexpr (reflection::HasReflect<T>) {
    TypeBuilder<T> builder(info, prototype);
    T::Reflect(builder);
  }
}

namespace reflection {
template <class R>
const TypeInfo& RecordInfo() {
  static const TypeInfo& info = TypeRegistry::Get().RegisterRecord<R>({});
  return info;
}
}  // namespace reflection

}  // namespace engine
