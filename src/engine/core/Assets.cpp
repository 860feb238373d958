// Data assets and templates: loading from the data folder and the per-runtime cache.
#include "engine/core/Assets.h"

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/HashBytes.h"
#include "engine/core/Json.h"
#include "engine/core/Mesh.h"
#include "engine/core/SceneInternal.h"
#include "engine/core/SceneLoader.h"

#include <exception>

namespace engine {

using Json = nlohmann::json;

// Only a handle to the prototype is kept, so a reference that outlives its prototype resolves to
// null instead of dangling.
TemplateRef::TemplateRef(std::string path, const GameObject* prototype)
    : path_(std::move(path)), prototype_(prototype ? prototype->GetHandle() : Handle{}) {}

// The handle is resolved on each call, and operator bool goes through here too, so a reference
// that was true can turn false after Clear().
const GameObject* TemplateRef::Get() const {
  return prototype_.IsNull() ? nullptr : dynamic_cast<const GameObject*>(HandleTable::Resolve(prototype_));
}

std::string AssetDatabase::NormalisePath(std::string_view path) {
  std::string p(path);
  // Cuts one suffix: "vehicles/buggy.json" (19 characters) becomes "vehicles/buggy" (14). A bare
  // ".json" is left as it is, since cutting it would leave an empty key.
  if (p.size() > 5 && p.compare(p.size() - 5, 5, ".json") == 0) p.resize(p.size() - 5);
  return p;
}

void AssetDatabase::ReportLoadError(const std::string& error) { Console::Error(error); }

namespace {

// Asset paths name files inside the data folder; anything that could leave it is refused.
bool CheckPath(const std::string& key, std::string& error) {
  const std::filesystem::path p(key);
  bool bad = key.empty() || p.is_absolute() || key.find('\\') != std::string::npos ||
             key.find('\0') != std::string::npos;
  // Compares whole path components: "a/../b" is refused even though it would stay inside, while a
  // name such as "a..b" passes.
  for (const auto& part : p)
    if (part == "..") bad = true;
  if (bad) error = "'" + key + "' is not a path inside the data folder (like \"vehicles/buggy\")";
  return !bad;
}

std::string JoinErrors(const std::vector<LoadError>& errors) {
  std::string out;
  for (const auto& e : errors) out += (out.empty() ? "" : "; ") + e.Describe();
  return out;
}

// The error text leaves out the asset's name, which LoadAsset puts in front. With `ec`, a failed
// file query counts as "no such file" instead of throwing.
bool ReadSource(const std::string& key, std::string& text, std::string& error) {
  const std::filesystem::path file = Application::dataPath() / (key + ".json");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "no such file (" + file.string() + ")";
    return false;
  }
  return json::ReadText(file, text, error);
}

bool ParseDocument(const std::string& key, const std::string& text, Json& doc, std::string& error) {
  LoadError parseError;
  if (!SceneLoader::ParseJson(text, key + ".json", doc, parseError)) {
    error = parseError.Describe();
    return false;
  }
  return true;
}

// For callers that need only the parsed document. LoadAsset runs the two halves itself because it
// needs the raw text for the stamp.
bool ReadDocument(const std::string& key, Json& doc, std::string& error) {
  std::string text;
  return ReadSource(key, text, error) && ParseDocument(key, text, doc, error);
}

// Meshes read from their JSON are kept in their compact form under the persistent folder, stamped with a
// hash of the JSON text: the next start reads that instead of parsing the file again. A cache file that
// is damaged, cut short or stamped for other text is ignored (and written again).
std::uint64_t SourceStamp(std::string_view text) { return HashBytes(text); }

std::filesystem::path MeshCacheFile(const std::string& key) {
  return Application::persistentCacheFile("meshes", key + ".mesh");
}

// Null means "parse the source instead". The reason is dropped, since a missing or stale cache
// file is not a load failure.
std::shared_ptr<Mesh> ReadCachedMesh(const std::string& key, std::uint64_t stamp) {
  const std::filesystem::path file = MeshCacheFile(key);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  std::string bytes, error;
  if (!json::ReadText(file, bytes, error)) return nullptr;
  auto mesh = std::make_shared<Mesh>();
  if (!mesh->FromCompact(bytes, stamp)) return nullptr;
  return mesh;
}

void WriteCachedMesh(const std::string& key, const Mesh& mesh, std::uint64_t stamp) {
  if (Application::persistentKeptInMemory()) return;
  std::string error;
  // A folder that cannot be written only costs the next start the parse.
  json::WriteFileAtomically(MeshCacheFile(key), mesh.ToCompact(stamp), error);
}

// The asset's type must be the requested one or derive from it.
bool TypeFits(const TypeInfo& actual, std::type_index wanted, std::string& error) {
  // A request for plain DataAsset accepts every asset type. If the wanted type is not registered,
  // only an exact match can pass, because IsA needs its TypeInfo.
  if (wanted == typeid(DataAsset) || actual.type == wanted) return true;
  const TypeInfo* w = TypeRegistry::Get().Find(wanted);
  if (w && actual.IsA(*w)) return true;
  error = "it is a " + actual.name + ", not a " + reflection::DisplayName(wanted);
  return false;
}

// Takes the key out of the set on every way out of a load, early returns and exceptions included.
// Create it only after the insert succeeded: a refused nested load must not erase the entry of the
// outer load still running.
struct LoadingGuard {
  std::unordered_set<std::string>& set;
  std::string key;
  ~LoadingGuard() { set.erase(key); }
};

}  // namespace

// Tries the runtime's cache, then the compact mesh file, then the JSON. `error` is empty on
// success, which Load<T> relies on when it decides whether to report.
std::shared_ptr<DataAsset> AssetDatabase::LoadAsset(const std::string& path, std::type_index type, std::string& error) {
  error.clear();
  if (!Runtime::Exists()) {
    error = "no Runtime: assets are loaded into the running engine";
    return nullptr;
  }
  Runtime::Impl& rt = Runtime::Current().impl();
  const std::string key = NormalisePath(path);
  if (!CheckPath(key, error)) return nullptr;
  if (auto it = rt.assets.find(key); it != rt.assets.end()) {
    const DataAsset& cached = *it->second;
    const TypeInfo* info = TypeRegistry::Get().Find(std::type_index(typeid(cached)));
    // The same path may be requested as another type than the one that first loaded it, so a cache
    // hit is checked again.
    if (info && !TypeFits(*info, type, error)) {
      error = "asset '" + key + "': " + error;
      return nullptr;
    }
    return it->second;
  }
  // Asset fields load their targets from inside this call. If a names b and b names a, the second
  // request for a finds its key still here and stops, where it would otherwise recurse without
  // end.
  if (!rt.loading.insert(key).second) {
    error = "asset '" + key + "' refers back to itself";
    return nullptr;
  }
  LoadingGuard guard{rt.loading, key};
  std::string text;
  if (!ReadSource(key, text, error)) {
    error = "asset '" + key + "': " + error;
    return nullptr;
  }
  const std::uint64_t stamp = SourceStamp(text);
  if (const TypeInfo* meshInfo = TypeRegistry::Get().Find<Mesh>(); meshInfo && meshInfo->kind == TypeKind::Asset) {
    std::string why;
    // The text is not parsed yet, so the file's own type is unknown. This asks only whether a Mesh
    // would suit the caller; if not, the normal path below decides and `why` is dropped.
    if (TypeFits(*meshInfo, type, why)) {
      if (std::shared_ptr<Mesh> mesh = ReadCachedMesh(key, stamp)) {
        mesh->path_ = key;
        rt.assets[key] = mesh;
        return mesh;
      }
    }
  }
  Json doc;
  if (!ParseDocument(key, text, doc, error)) {
    error = "asset '" + key + "': " + error;
    return nullptr;
  }
  LoadContext ctx(key + ".json");
  ctx.allowReferences = false;
  if (!doc.is_object() || !doc.contains("type")) {
    reflection::ExpectedError(ctx, "a data asset: {\"type\": ..., \"fields\": {...}}", doc);
    error = JoinErrors(ctx.errors);
    return nullptr;
  }
  // Errors are collected here rather than returned at once, so an unknown key and a bad type name
  // are reported in one message.
  for (const auto& [k, v] : doc.items())
    if (k != "type" && k != "fields") ctx.Error("unknown key '" + k + "' of a data asset (keys: type, fields)");
  const Json& typeName = doc["type"];
  const TypeInfo* info = typeName.is_string() ? TypeRegistry::Get().Find(typeName.get<std::string>()) : nullptr;
  if (!typeName.is_string()) {
    reflection::FieldScope scope(ctx, "type");
    reflection::ExpectedError(ctx, "the asset's type name", typeName);
  } else if (!info || info->kind != TypeKind::Asset || !info->createAsset) {
    reflection::FieldScope scope(ctx, "type");
    ctx.Error(std::string("'").append(typeName.get<std::string>()).append(
        "' is not a registered data asset type (TypeRegistry::RegisterAsset)"));
  } else if (std::string why; !TypeFits(*info, type, why)) {
    reflection::FieldScope scope(ctx, "type");
    ctx.Error(why);
  }
  // Past this check `info` is non-null, has a createAsset and fits the requested type.
  if (ctx.HasErrors()) {
    error = JoinErrors(ctx.errors);
    return nullptr;
  }
  std::shared_ptr<DataAsset> asset = info->createAsset();
  // "fields" may be missing; the asset then keeps the values createAsset gave it.
  if (auto f = doc.find("fields"); f != doc.end()) {
    reflection::FieldScope scope(ctx, info->name);
    try {
      reflection::ReadRecord(*info, static_cast<void*>(asset.get()), *f, ctx);
    } catch (const std::exception& e) {
      ctx.Error(std::string("reading stopped by an exception: ") + e.what());
    }
  }
  // A partly read asset is dropped before it reaches the cache, so a later request reads the file
  // afresh.
  if (ctx.HasErrors()) {
    error = JoinErrors(ctx.errors);
    return nullptr;
  }
  asset->path_ = key;
  rt.assets[key] = asset;
  if (const auto* mesh = dynamic_cast<const Mesh*>(asset.get())) WriteCachedMesh(key, *mesh, stamp);
  return asset;
}

TemplateRef AssetDatabase::LoadTemplate(const std::string& path, std::string& error) {
  error.clear();
  if (!Runtime::Exists()) {
    error = "no Runtime: templates are loaded into the running engine";
    return {};
  }
  Runtime::Impl& rt = Runtime::Current().impl();
  const std::string key = NormalisePath(path);
  if (!CheckPath(key, error)) return {};
  if (auto it = rt.templateRoots.find(key); it != rt.templateRoots.end()) {
    if (auto* proto = dynamic_cast<GameObject*>(HandleTable::Resolve(it->second))) return TemplateRef(key, proto);
    // The prototype behind this entry is gone: forget it and build the template again below.
    rt.templateRoots.erase(it);
  }
  if (!rt.loading.insert(key).second) {
    error = "template '" + key + "' contains an instance of itself";
    return {};
  }
  LoadingGuard guard{rt.loading, key};
  Json doc;
  if (!ReadDocument(key, doc, error)) return {};
  LoadContext ctx(key + ".json");
  if (!doc.is_object() || !doc.contains("template") || doc.size() != 1) {
    reflection::ExpectedError(ctx, "a template: {\"template\": {<object>}}", doc);
    error = JoinErrors(ctx.errors);
    return {};
  }
  GameObject* root = nullptr;
  try {
    root = SceneLoader::BuildObject(doc["template"], *rt.templates, ctx);
  } catch (const std::exception& e) {
    ctx.Error(std::string("reading stopped by an exception: ") + e.what());
  }
  // Must come before the error check, so that references that cannot be resolved also fail the
  // load.
  ctx.ResolveReferences();
  if (ctx.HasErrors() || !root) {
    // Errors can be recorded although a root was built. That object already sits in the templates'
    // scene and has to be removed here.
    if (root) lifecycle::DestroyObjectNow(*root);  // dormant: no calls
    error = ctx.HasErrors() ? JoinErrors(ctx.errors) : "the template has no object";
    return {};
  }
  rt.templateRoots[key] = root->GetHandle();
  return TemplateRef(key, root);
}

// Assets are shared, so existing AssetRefs keep theirs alive and a later load creates a separate
// object. Prototypes are destroyed, so existing TemplateRefs become empty.
void AssetDatabase::Clear() {
  if (!Runtime::Exists()) return;
  Runtime::Impl& rt = Runtime::Current().impl();
  rt.assets.clear();
  for (const auto& [key, handle] : rt.templateRoots)
    if (auto* proto = dynamic_cast<GameObject*>(HandleTable::Resolve(handle))) lifecycle::DestroyObjectNow(*proto);
  rt.templateRoots.clear();
}

namespace reflection {

// `path` receives the normalised key, so a field given as "vehicles/buggy.json" is written back as
// "vehicles/buggy". It stays empty for null and on failure.
std::shared_ptr<DataAsset> ReadAsset(LoadContext& ctx, const Json& value, std::type_index type, std::string& path) {
  path.clear();
  if (value.is_null()) return nullptr;
  if (!value.is_string()) {
    ExpectedError(ctx, "an asset path (text) or null", value);
    return nullptr;
  }
  std::string error;
  auto asset = AssetDatabase::LoadAsset(value.get<std::string>(), type, error);
  if (!asset) {
    ctx.Error("asset '" + value.get<std::string>() + "' could not be loaded: " + error);
    return nullptr;
  }
  path = asset->path();
  return asset;
}

// `out` is emptied first, so null or a failed load also clears a template the field held before.
void ReadTemplate(LoadContext& ctx, const Json& value, TemplateRef& out) {
  out = {};
  if (value.is_null()) return;
  if (!value.is_string()) return ExpectedError(ctx, "a template path (text) or null", value);
  std::string error;
  out = AssetDatabase::LoadTemplate(value.get<std::string>(), error);
  if (!out) ctx.Error("template '" + value.get<std::string>() + "' could not be loaded: " + error);
}

}  // namespace reflection

}  // namespace engine
