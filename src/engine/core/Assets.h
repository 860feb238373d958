// Data assets and templates: JSON files under the data folder, loaded once and shared.
//   data asset: {"type": "VehicleSetup", "fields": {...}}     (a type registered with RegisterAsset)
//   template:   {"template": {<object, as in a scene file>}}
// Template prototypes live outside every scene: never awoken, never updated; Instantiate copies them.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Reflection.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace engine {

class GameObject;

// Base of every data asset type. Fields are registered like a component's:
//   struct VehicleSetup : engine::DataAsset { float mass = 1200; static void Reflect(TypeBuilder<VehicleSetup>&); };
class DataAsset : public HandleTarget {
 public:
  DataAsset() = default;
  ~DataAsset() override = default;
  // Path relative to the data folder, without ".json" ("vehicles/buggy").
  const std::string& path() const { return path_; }

 private:
  friend class AssetDatabase;
  std::string path_;
};

// A shared reference to a loaded data asset; empty when the field was null or the load failed.
template <class T>
class AssetRef {
 public:
  AssetRef() = default;
  AssetRef(std::string path, std::shared_ptr<T> asset) : path_(std::move(path)), asset_(std::move(asset)) {}

  const std::string& path() const { return path_; }
  T* Get() const { return asset_.get(); }
  const std::shared_ptr<T>& shared() const { return asset_; }
  T* operator->() const { return asset_.get(); }
  T& operator*() const { return *asset_; }
  explicit operator bool() const { return asset_ != nullptr; }

 private:
  std::string path_;
  std::shared_ptr<T> asset_;
};

// A reference to a template; Get() is its prototype root (copy it with Instantiate).
class TemplateRef {
 public:
  TemplateRef() = default;
  TemplateRef(std::string path, const GameObject* prototype);

  const std::string& path() const { return path_; }
  const GameObject* Get() const;  // nullptr when empty (or after the runtime that loaded it is gone)
  explicit operator bool() const { return Get() != nullptr; }

 private:
  std::string path_;
  Handle prototype_;
};

class AssetDatabase {
 public:
  // Loads (or returns the cached) asset at a path relative to the data folder ("vehicles/buggy" or
  // "vehicles/buggy.json"). On failure the reference is empty and the reason is written to the console,
  // or returned in `error`.
  template <class T>
  static AssetRef<T> Load(const std::string& path) {
    std::string error;
    AssetRef<T> ref = Load<T>(path, error);
    if (!error.empty()) ReportLoadError(error);
    return ref;
  }
  template <class T>
  static AssetRef<T> Load(const std::string& path, std::string& error) {
    auto asset = LoadAsset(path, typeid(T), error);
    return AssetRef<T>(NormalisePath(path), std::dynamic_pointer_cast<T>(asset));
  }
  // Type-erased forms. `type` is the C++ type the caller needs (the file's type must be it or derive from it).
  static std::shared_ptr<DataAsset> LoadAsset(const std::string& path, std::type_index type, std::string& error);
  static TemplateRef LoadTemplate(const std::string& path, std::string& error);

  // "vehicles/buggy.json" -> "vehicles/buggy"; the key of the cache.
  static std::string NormalisePath(std::string_view path);
  // Forgets every cached asset and template of the current runtime (templates' prototypes are destroyed).
  static void Clear();

 private:
  static void ReportLoadError(const std::string& error);
};

namespace reflection {
// Asset and template fields: a path string, or null for none.
std::shared_ptr<DataAsset> ReadAsset(LoadContext& ctx, const nlohmann::json& value, std::type_index type,
                                     std::string& path);
void ReadTemplate(LoadContext& ctx, const nlohmann::json& value, TemplateRef& out);
}  // namespace reflection

template <class T>
struct FieldTraits<AssetRef<T>> {
  static std::string TypeName() { return "asset<" + reflection::DisplayName(typeid(T)) + ">"; }
  static void Read(AssetRef<T>& value, const nlohmann::json& j, LoadContext& ctx) {
    std::string path;
    auto asset = std::dynamic_pointer_cast<T>(reflection::ReadAsset(ctx, j, typeid(T), path));
    value = AssetRef<T>(std::move(path), std::move(asset));
  }
  static nlohmann::json Write(const AssetRef<T>& value) {
    return value.path().empty() ? nlohmann::json() : nlohmann::json(value.path());
  }
  static void Copy(const AssetRef<T>& src, AssetRef<T>& dst, CopyContext&) { dst = src; }
};

template <>
struct FieldTraits<TemplateRef> {
  static std::string TypeName() { return "template"; }
  static void Read(TemplateRef& value, const nlohmann::json& j, LoadContext& ctx) {
    reflection::ReadTemplate(ctx, j, value);
  }
  static nlohmann::json Write(const TemplateRef& value) {
    return value.path().empty() ? nlohmann::json() : nlohmann::json(value.path());
  }
  static void Copy(const TemplateRef& src, TemplateRef& dst, CopyContext&) { dst = src; }
};

}  // namespace engine
