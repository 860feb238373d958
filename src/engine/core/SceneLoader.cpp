// Scene and template files: JSON in, staged objects out (all or nothing), and scenes back to JSON.
#include "engine/core/SceneLoader.h"

#include "engine/core/Application.h"
#include "engine/core/Assets.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/HashBytes.h"
#include "engine/core/Instantiate.h"
#include "engine/core/Json.h"
#include "engine/core/Layers.h"
#include "engine/core/SceneInternal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <variant>

namespace engine {

using Json = nlohmann::json;

// ---- LoadContext ----

LoadContext::LoadContext(std::string file) { where.file = std::move(file); }

// The error takes a copy of the current place, so `where` has to be right before the call; the
// scopes used while reading keep it so.
void LoadContext::Error(std::string message) { errors.push_back(LoadError{where, std::move(message)}); }

// The first holder of an id keeps it. A repeat is reported and reading goes on, so references to
// that id still resolve to the first target and cause no further errors.
bool LoadContext::DefineId(const std::string& id, Handle target) {
  if (!ids_.emplace(id, target).second) {
    Error("the id '" + id + "' is used twice in this file; every object and component needs its own");
    return false;
  }
  return true;
}

// The place is copied because the reference is resolved long after reading has moved on. `out`
// must still point at the field when ResolveReferences writes through it.
void LoadContext::AddFixup(std::string id, const reflection::ReferenceTarget& target, Handle* out) {
  fixups_.push_back(Fixup{std::move(id), target, out, where});
}

// Runs once the whole tree is built, so a reference may name an object that appears later in the
// file. Each queued reference ends either in a written handle or in one error at the place where
// it was read.
void LoadContext::ResolveReferences() {
  for (const Fixup& f : fixups_) {
    auto report = [&](std::string message) { errors.push_back(LoadError{f.where, std::move(message)}); };
    const auto it = ids_.find(f.id);
    // An id that was never defined and an id whose target no longer exists both give null, and
    // share one message.
    HandleTarget* t = it == ids_.end() ? nullptr : HandleTable::Resolve(it->second);
    if (!t) {
      report("no object or component has the id '" + f.id + "' in this file");
      continue;
    }
    if (f.target.accepts(t)) {
      *f.out = t->GetHandle();
      continue;
    }
    const bool wantObject = f.target.type == reflection::GameObjectType();
    const std::string want = reflection::DisplayName(f.target.type);
    if (auto* o = dynamic_cast<GameObject*>(t)) {
      // An object id for a component reference: that component on the object.
      const Component* match = nullptr;
      // The first matching component wins. The walk includes index 0, so an object's id can also
      // stand for its Transform, which is how AssignIds writes such references.
      if (!wantObject)
        for (const auto& c : o->components())
          if (f.target.accepts(c.get())) {
            match = c.get();
            break;
          }
      if (match) {
        *f.out = match->GetHandle();
        continue;
      }
      report("the object '" + f.id + "' has no " + want + " component");
      continue;
    }
    const auto* c = dynamic_cast<const Component*>(t);
    const TypeInfo* info = c ? c->GetTypeInfo() : nullptr;
    report("'" + f.id + "' is " + (info ? "a " + info->name : std::string("something else")) + ", expected " +
           (wantObject ? std::string("an object") : "a " + want));
  }
  // The queue is emptied so that a second call neither writes through old pointers nor repeats the
  // errors.
  fixups_.clear();
}

// ---- reading ----

namespace {

constexpr int kMaxDepth = 64;
constexpr std::initializer_list<const char*> kObjectKeys = {"id",     "name",      "tag",        "layer",
                                                            "active", "transform", "components", "children"};
constexpr std::initializer_list<const char*> kInstanceKeys = {
    "instance", "id", "name", "tag", "layer", "active", "transform", "fields", "children"};

bool Allowed(std::initializer_list<const char*> keys, const std::string& key) {
  return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
}
std::string KeyList(std::initializer_list<const char*> keys) {
  std::string out;
  for (const char* k : keys) out += (out.empty() ? "" : ", ") + std::string(k);
  return out;
}
std::string Join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// Restores the context's place when a scope ends.
struct PlaceScope {
  // Object() overwrites the place outright and has several early returns. Restoring it in the
  // destructor keeps a child's path and field out of the errors its parent or siblings report
  // later.
  LoadContext& ctx;
  std::string objectPath, field;
  explicit PlaceScope(LoadContext& c) : ctx(c), objectPath(c.where.objectPath), field(c.where.field) {}
  ~PlaceScope() {
    ctx.where.objectPath = objectPath;
    ctx.where.field = field;
  }
};

struct Builder {
  LoadContext& ctx;
  Scene& scene;

  // A misspelt key would otherwise be dropped silently. Each unknown key gives its own error and
  // none stops the reading, so one load lists them all.
  void CheckKeys(const Json& j, std::initializer_list<const char*> keys, const char* what) {
    for (const auto& [key, v] : j.items())
      if (!Allowed(keys, key)) {
        reflection::FieldScope scope(ctx, key);
        ctx.Error("unknown key '" + key + "' of " + what + " (keys: " + KeyList(keys) + ")");
      }
  }

  bool ReadLayer(const Json& v, int& out) {
    if (v.is_number_integer()) {
      // The clamp keeps a huge unsigned number from wrapping in the signed conversion:
      // 18446744073709551615 becomes 1000, which the range check refuses, where a plain cast would
      // make it -1.
      const auto n = v.is_number_unsigned()
                         ? std::int64_t(std::min<std::uint64_t>(v.get<std::uint64_t>(), 1000))
                         : v.get<std::int64_t>();
      if (n >= 0 && n < Layers::kCount) {
        out = int(n);
        return true;
      }
      ctx.Error("layer " + v.dump() + " does not exist (layers are 0..31)");
      return false;
    }
    if (v.is_string()) {
      const int layer = Layers::NameToLayer(v.get<std::string>());
      if (layer >= 0) {
        out = layer;
        return true;
      }
      ctx.Error("unknown layer " + reflection::Got(v) +
                " (name it in ProjectSettings/layers.json or give its number)");
      return false;
    }
    reflection::ExpectedError(ctx, "a layer name or number", v);
    return false;
  }

  // Only the keys present are written. The others keep what the caller passed in: the defaults of
  // GameObjectDef for a plain object, the template's pose for an instance.
  void ReadPose(const Json& t, Vector3& pos, Quaternion& rot, Vector3& scale) {
    reflection::FieldScope scope(ctx, "transform");
    if (!t.is_object())
      return reflection::ExpectedError(ctx, "an object with position, rotation and scale", t);
    for (const auto& [key, v] : t.items()) {
      reflection::FieldScope field(ctx, key);
      // Comparing the error count before and after tells whether this value was read. The range
      // check runs only then, so a malformed position gives no second error about a value that was
      // never set.
      const std::size_t errorsBefore = ctx.errors.size();
      if (key == "position") {
        FieldTraits<Vector3>::Read(pos, v, ctx);
        if (ctx.errors.size() == errorsBefore) reflection::CheckRange(pos, kWorldCoordinateRange, ctx);
      } else if (key == "rotation") {
        FieldTraits<Quaternion>::Read(rot, v, ctx);
      } else if (key == "scale") {
        FieldTraits<Vector3>::Read(scale, v, ctx);
        if (ctx.errors.size() == errorsBefore) reflection::CheckRange(scale, kScaleRange, ctx);
      } else
        ctx.Error("unknown key '" + key + "' of a transform (keys: position, rotation, scale)");
    }
  }

  void ReadString(const Json& j, const char* key, std::string& out) {
    if (auto it = j.find(key); it != j.end()) {
      reflection::FieldScope scope(ctx, key);
      FieldTraits<std::string>::Read(out, *it, ctx);
    }
  }
  // Absent keys leave `def` alone. Instance() depends on this: it fills `def` from the copied
  // template first, so a key missing from the file means "as in the template".
  void ReadCommon(const Json& j, GameObjectDef& def) {
    ReadString(j, "tag", def.tag);
    if (auto it = j.find("layer"); it != j.end()) {
      reflection::FieldScope scope(ctx, "layer");
      ReadLayer(*it, def.layer);
    }
    if (auto it = j.find("active"); it != j.end()) {
      reflection::FieldScope scope(ctx, "active");
      FieldTraits<bool>::Read(def.active, *it, ctx);
    }
    if (auto it = j.find("transform"); it != j.end())
      ReadPose(*it, def.localPosition, def.localRotation, def.localScale);
  }

  // An id is optional, but without one nothing else in the file can refer to the object or
  // component.
  void DefineId(const Json& j, Handle h) {
    auto it = j.find("id");
    if (it == j.end()) return;
    reflection::FieldScope scope(ctx, "id");
    if (!it->is_string() || it->get_ref<const std::string&>().empty())
      return reflection::ExpectedError(ctx, "an id (non-empty text)", *it);
    ctx.DefineId(it->get<std::string>(), h);
  }

  // The fields of one component: every key of `j` but the reserved ones.
  void ReadFields(const TypeInfo& info, Component& c, const Json& j, bool skipReserved) {
    reflection::FieldScope typeScope(ctx, info.name);
    if (!j.is_object()) return reflection::ExpectedError(ctx, "an object of " + info.name + " fields", j);
    for (const auto& [key, v] : j.items()) {
      // "type" and "id" belong to a component entry and are not fields. The "fields" of an
      // instance have no such keys, so Instance() passes false and both names are looked up like
      // the rest.
      if (skipReserved && (key == "type" || key == "id")) continue;
      reflection::FieldScope scope(ctx, key);
      const FieldInfo* f = info.FindField(key);
      if (!f) {
        std::string names;
        for (const FieldInfo* fi : info.AllFields()) names += (names.empty() ? "" : ", ") + fi->name;
        ctx.Error("unknown field '" + key + "' of " + info.name + " (its fields: " + names + ")");
        continue;
      }
      // The pointer is the address of the Component base, the same that WriteTree hands to the
      // field's writer, so reading and writing agree on what the void* points to.
      f->read(static_cast<void*>(&c), v, ctx);
    }
  }

  void ReadComponent(const Json& entry, GameObject& o, std::size_t index) {
    const std::string slot = "components[" + std::to_string(index) + "]";
    const TypeInfo* info = nullptr;
    {
      // The slot names the place only until the type is known. The scope ends before ReadFields
      // opens one with the type's name, so a bad mass is reported under "Rigidbody" and not under
      // "components[0]".
      reflection::FieldScope scope(ctx, slot);
      if (!entry.is_object())
        return reflection::ExpectedError(ctx, "a component: {\"type\": ..., fields}", entry);
      auto t = entry.find("type");
      if (t == entry.end() || !t->is_string())
        return ctx.Error("a component needs its \"type\" as text (e.g. \"type\": \"Rigidbody\")");
      const auto& name = t->get_ref<const std::string&>();
      info = TypeRegistry::Get().Find(name);
      if (!info)
        return ctx.Error("unknown component type '" + name +
                         "' (check the spelling, or register it with TypeRegistry::RegisterComponent)");
      if (info->type == typeid(Transform))
        return ctx.Error("the Transform is given by the object's \"transform\" key, not as a component");
      if (info->kind != TypeKind::Component || !info->createComponent)
        return ctx.Error("'" + name + "' is not a component type that can be added to an object");
    }
    auto c = info->createComponent();
    // Taken before the unique_ptr is moved away. The component itself stays where it is on the
    // heap, so the reference holds after Attach has given it to the object.
    Component& ref = *c;
    ObjectAccess::Attach(o, std::move(c));
    {
      reflection::FieldScope scope(ctx, slot);
      DefineId(entry, ref.GetHandle());
    }
    ReadFields(*info, ref, entry, true);
  }

  // Reads one object and everything below it: first the place and name for error messages, then
  // the depth check, then either the instance path or creation, id, components and children. Null
  // means that no object was made, with the reason in ctx. A returned object may still have
  // errors, so callers must look at ctx and not only at the pointer.
  GameObject* Object(const Json& j, Transform* parent, const std::string& parentPath, std::size_t index,
                     int depth) {
    PlaceScope place(ctx);
    // The parent's field must not show up in this object's errors; `place` brings it back on
    // return.
    ctx.where.field.clear();
    if (!j.is_object()) {
      ctx.where.objectPath = Join(parentPath, std::string("[").append(std::to_string(index)).append("]"));
      reflection::ExpectedError(ctx, "an object description", j);
      return nullptr;
    }
    GameObjectDef def;
    def.parent = parent;
    // Until the name has been read, the object is known by its index, so a bad name in the third
    // child of Car is reported at "Car/[2]". The name then takes the index's place.
    ctx.where.objectPath = Join(parentPath, std::string("[").append(std::to_string(index)).append("]"));
    ReadString(j, "name", def.name);
    const std::string path = Join(parentPath, def.name);
    ctx.where.objectPath = path;
    // A root has depth 0, so an object 64 levels below it still passes and the next level is
    // refused. The check comes before creation and before the children are read, which bounds the
    // recursion.
    if (depth > kMaxDepth) {
      ctx.Error("objects are nested deeper than " + std::to_string(kMaxDepth) + " levels");
      return nullptr;
    }
    // Branches off before CheckKeys because an instance has its own key list, with "fields" in
    // place of "components". Only the parent and name are set in `def` at this point.
    if (j.contains("instance")) return Instance(j, def, parent, parentPath, depth);

    CheckKeys(j, kObjectKeys, "an object");
    ReadCommon(j, def);
    // The object has to exist before its components and children are read: components attach to
    // it, and children take its transform as their parent.
    GameObject& o = ObjectAccess::CreateIn(scene, def);
    DefineId(j, o.GetHandle());
    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) {
        reflection::FieldScope scope(ctx, "components");
        reflection::ExpectedError(ctx, "a list of components", *it);
      } else {
        for (std::size_t i = 0; i < it->size(); ++i) ReadComponent((*it)[i], o, i);
      }
    }
    Children(j, o, path, depth);
    return &o;
  }

  void Children(const Json& j, GameObject& o, const std::string& path, int depth) {
    auto it = j.find("children");
    if (it == j.end()) return;
    if (!it->is_array()) {
      reflection::FieldScope scope(ctx, "children");
      return reflection::ExpectedError(ctx, "a list of objects", *it);
    }
    for (std::size_t i = 0; i < it->size(); ++i) Object((*it)[i], &o.transform(), path, i, depth + 1);
  }

  GameObject* Instance(const Json& j, GameObjectDef& def, Transform* parent, const std::string& parentPath,
                       int depth) {
    CheckKeys(j, kInstanceKeys, "an instance");
    // `j` is const, and looking up a missing key with [] on a const value is undefined. Object()
    // has already checked that the key is there.
    const Json& ref = j["instance"];
    TemplateRef tpl;
    {
      reflection::FieldScope scope(ctx, "instance");
      if (!ref.is_string()) {
        reflection::ExpectedError(ctx, "a template path (e.g. \"templates/car\")", ref);
        return nullptr;
      }
      std::string error;
      tpl = AssetDatabase::LoadTemplate(ref.get<std::string>(), error);
      if (!tpl) {
        ctx.Error("template '" + ref.get<std::string>() + "' could not be loaded: " + error);
        return nullptr;
      }
    }
    CopyContext copy;
    GameObject& o = CopyTree(*tpl.Get(), scene, parent, copy);
    // Overrides start from the template's own values.
    if (j.contains("name")) o.SetName(def.name);
    const std::string path = Join(parentPath, o.name());
    ctx.where.objectPath = path;
    // With `def` holding the copy's values, ReadCommon replaces only what the file names, and the
    // setters below can run unconditionally. A template on layer 8 with only "tag" in the file
    // ends up with the new tag and still on layer 8.
    def.tag = o.tag();
    def.layer = o.layer();
    def.active = o.activeSelf();
    def.localPosition = o.transform().localPosition();
    def.localRotation = o.transform().localRotation();
    def.localScale = o.transform().localScale();
    ReadCommon(j, def);
    o.SetTag(def.tag);
    o.SetLayer(def.layer);
    o.SetActive(def.active);
    o.transform().SetLocalPosition(def.localPosition);
    o.transform().SetLocalRotation(def.localRotation);
    o.transform().SetLocalScale(def.localScale);
    // The id names the root of the copy.
    DefineId(j, o.GetHandle());
    if (auto it = j.find("fields"); it != j.end()) {
      if (!it->is_object()) {
        reflection::FieldScope scope(ctx, "fields");
        reflection::ExpectedError(ctx, "an object of component type name to fields", *it);
      } else {
        for (const auto& [typeName, fields] : it->items()) {
          const TypeInfo* wanted = TypeRegistry::Get().Find(typeName);
          Component* target = nullptr;
          // The search starts at 1 to pass over the Transform, and an unregistered type name ends
          // it at once. IsA lets a base type's name find a derived component; with several matches
          // the first one is taken.
          for (std::size_t i = 1; wanted && i < o.components().size(); ++i) {
            const TypeInfo* info = o.components()[i]->GetTypeInfo();
            if (info && info->IsA(*wanted)) {
              target = o.components()[i].get();
              break;
            }
          }
          if (!target) {
            reflection::FieldScope scope(ctx, "fields");
            reflection::FieldScope type(ctx, typeName);
            ctx.Error(wanted ? "the template '" + ref.get<std::string>() + "' has no " + typeName +
                                   " on its root object"
                             : "unknown component type '" + typeName + "'");
            continue;
          }
          // The fields are looked up in the found component's own type, not the type that was
          // named, so fields that only the derived type has can be overridden as well.
          ReadFields(*target->GetTypeInfo(), *target, fields, false);
        }
      }
    }
    Children(j, o, path, depth);
    return &o;
  }
};

// "levels/first.json" gives "first", which becomes the scene's name.
std::string StemOf(const std::string& fileName) { return std::filesystem::path(fileName).stem().string(); }

// ---- numbers too large for any number type ----
// The JSON reader stops at such a number without saying where it was; these find it, with the line, the
// column and the way to it, so the error can name the object and the field like any other.

using JsonStep = std::variant<std::string, std::size_t>;  // a key or a list index
// offset and length are in bytes of the text; path runs from the outermost key or index to the
// number itself.
struct Overflow {
  std::size_t offset = 0, length = 0;
  std::vector<JsonStep> path;
};

// A small scan that tracks only nesting, keys and list positions. In {"objects": [{"mass":
// 1e999}]} the open frames at the number are "objects", 0 and "mass", and these become its path.
// The reader stopped at the first such number, so the text after it may not be valid JSON; that is
// why the stack is checked for being empty before each use.
std::vector<Overflow> FindOverflowingNumbers(std::string_view text) {
  struct Frame {
    bool object = false;
    std::string key;
    std::size_t index = 0;
    bool expectKey = false;
  };
  std::vector<Frame> stack;
  std::vector<Overflow> found;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '{' || c == '[') {
      // An object begins by expecting a key. The colon ends that and a comma starts it again, so a
      // string value never replaces the key it belongs to. In a list the comma advances the index
      // instead.
      stack.push_back({c == '{', {}, 0, c == '{'});
      ++i;
    } else if (c == '}' || c == ']') {
      if (!stack.empty()) stack.pop_back();
      ++i;
    } else if (c == ',') {
      if (!stack.empty()) {
        if (stack.back().object)
          stack.back().expectKey = true;
        else
          ++stack.back().index;
      }
      ++i;
    } else if (c == ':') {
      if (!stack.empty()) stack.back().expectKey = false;
      ++i;
    } else if (c == '"') {
      std::string value;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // The backslash is dropped and the character after it is taken as it stands, so an escaped
        // quote does not end the string.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
      ++i;
      if (!stack.empty() && stack.back().object && stack.back().expectKey)
        stack.back().key = std::move(value);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-' ||
                                 text[i] == '+' || text[i] == '.' || text[i] == 'e' || text[i] == 'E'))
        ++i;
      const std::string token(text.substr(start, i - start));
      // strtod sets errno on a range error but never clears it, so an old ERANGE would otherwise
      // count against this number.
      errno = 0;
      const double v = std::strtod(token.c_str(), nullptr);
      // ERANGE is also set for numbers too small to represent: 1e999 gives infinity and is
      // recorded, while 1e-999 comes back as about zero and is passed over.
      if (errno == ERANGE && std::isinf(v)) {
        Overflow o{start, i - start, {}};
        for (const Frame& f : stack) o.path.push_back(f.object ? JsonStep(f.key) : JsonStep(f.index));
        found.push_back(std::move(o));
      }
    } else {
      ++i;
    }
  }
  return found;
}

// Object path and field of a place in a level file ("objects", 1, "components", 0, "mass" gives
// "Box" and "Rigidbody.mass"); other files get the whole way as the field.
void DescribePlace(const Json& doc, const std::vector<JsonStep>& path, FieldPath& where) {
  auto key = [&](std::size_t k) -> const std::string* {
    return k < path.size() ? std::get_if<std::string>(&path[k]) : nullptr;
  };
  auto index = [&](std::size_t k) -> const std::size_t* {
    return k < path.size() ? std::get_if<std::size_t>(&path[k]) : nullptr;
  };
  const Json* node = &doc;
  std::size_t k = 0;
  // The first round must match "objects" and later ones "children", each followed by an index. For
  // "objects", 1, "children", 0, "components", 2, "mass" the loop takes two rounds and stops at
  // "components". An object without a usable name goes in as its index, such as "[1]".
  std::string objects = "objects";
  while (key(k) && *key(k) == objects && index(k + 1) && node->is_object() && node->contains(objects) &&
         (*node)[objects].is_array() && *index(k + 1) < (*node)[objects].size()) {
    node = &(*node)[objects][*index(k + 1)];
    std::string name = "[" + std::to_string(*index(k + 1)) + "]";
    if (node->is_object() && node->contains("name") && (*node)["name"].is_string())
      name = (*node)["name"].get<std::string>();
    where.objectPath = where.objectPath.empty() ? name : where.objectPath + "/" + name;
    k += 2;
    objects = "children";
  }
  std::string field;
  // A component step is shown by its type, as in errors from ReadFields; an entry without a
  // readable type becomes "components[2]".
  if (!where.objectPath.empty() && key(k) && *key(k) == "components" && index(k + 1) &&
      node->contains("components")) {
    const Json& list = (*node)["components"];
    if (list.is_array() && *index(k + 1) < list.size() && list[*index(k + 1)].is_object() &&
        list[*index(k + 1)].contains("type") && list[*index(k + 1)]["type"].is_string())
      field = list[*index(k + 1)]["type"].get<std::string>();
    else
      field = "components[" + std::to_string(*index(k + 1)) + "]";
    k += 2;
  }
  // What remains is joined as written: "transform", "position", 1 becomes "transform.position[1]".
  for (; k < path.size(); ++k) {
    if (const auto* i = index(k))
      field += "[" + std::to_string(*i) + "]";
    else
      field += (field.empty() ? "" : ".") + *key(k);
  }
  where.field = field;
}

// Returns false and leaves `error` untouched when there is no such number. The caller must have
// put the file name in error.where, since only the object path and field are added here.
bool DescribeOverflow(std::string_view text, LoadError& error) {
  const auto found = FindOverflowingNumbers(text);
  if (found.empty()) return false;
  const Overflow& first = found.front();
  // Lines and columns count from 1, and a column is one byte of the text.
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < first.offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  // With every such number as 0 the text reads, and the names along the way can be looked up.
  std::string readable(text);
  // Going from the last number to the first keeps the earlier offsets valid. With two five-byte
  // numbers at 10 and 30, replacing the first one first would move the second to 26.
  for (auto it = found.rbegin(); it != found.rend(); ++it) readable.replace(it->offset, it->length, "0");
  // This parse does not throw. If the text has other mistakes the result is discarded, and the
  // message carries the line and column without an object or field.
  const Json doc = Json::parse(readable, nullptr, false);
  if (!doc.is_discarded()) DescribePlace(doc, first.path, error.where);
  std::string token(text.substr(first.offset, first.length));
  if (token.size() > 40) token = token.substr(0, 40) + "...";
  error.message = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": the number " +
                  token + " is too large for any number type";
  if (found.size() > 1) error.message += " (and " + std::to_string(found.size() - 1) + " more such numbers)";
  return true;
}

}  // namespace

namespace {

// Large documents (levels, car templates) are kept after their first parse in a binary form (CBOR) under
// the persistent folder, stamped with a hash of their text: the next start reads that instead of parsing
// the text again. A file that is damaged, cut short or stamped for other text is ignored and written
// again; text that does not parse is never kept, so its errors are reported as before.
constexpr std::size_t kParsedCacheMinBytes = 8 * 1024;
// ReadParsed ignores a file that begins differently. Change this whenever ParsedHeader or the
// payload's form changes, so that files already on disk are written again instead of misread.
constexpr char kParsedMagic[8] = {'S', 'B', 'J', 'S', 'O', 'N', '1', '\n'};

// Copied to and from the file byte for byte, so its layout is the file format. textStamp and
// textSize tie the file to one text; payloadHash covers the binary document after the header.
struct ParsedHeader {
  char magic[8];
  std::uint64_t textStamp;
  std::uint64_t textSize;
  std::uint64_t payloadHash;
};

// The file is chosen by the name alone, not by the text. An edited level therefore overwrites its
// own kept file, and the stamp tells ReadParsed that the old one no longer applies.
std::filesystem::path ParsedCacheFile(const std::string& fileName) {
  return Application::persistentCacheFile("parsed", HashBytes(fileName), ".cbor");
}

// Builds the document as the plain reader does, but gives up past `maxDepth` nested objects and arrays: a
// kept file is read without the text's own depth check, and its checksum guards against damage, not
// against a file made to match it.
class BoundedDomReader : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  BoundedDomReader(Json& out, std::size_t maxDepth) : json_sax_dom_parser(out), maxDepth_(maxDepth) {}
  // Returning false makes sax_parse stop and fail. The depth is tested first, so an object past
  // the limit never reaches the base class.
  bool start_object(std::size_t n) { return ++depth_ <= maxDepth_ && json_sax_dom_parser::start_object(n); }
  bool end_object() { return --depth_, json_sax_dom_parser::end_object(); }
  bool start_array(std::size_t n) { return ++depth_ <= maxDepth_ && json_sax_dom_parser::start_array(n); }
  bool end_array() { return --depth_, json_sax_dom_parser::end_array(); }

 private:
  std::size_t maxDepth_;
  std::size_t depth_ = 0;
};

// False means "parse the text instead", whatever the reason, and is not reported as an error.
// `out` is written only after the whole payload has been read, so a failed attempt leaves it as it
// was.
bool ReadParsed(const std::filesystem::path& file, std::string_view text, std::uint64_t stamp, std::size_t maxDepth,
                Json& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  std::string bytes, error;
  if (!json::ReadText(file, bytes, error) || bytes.size() < sizeof(ParsedHeader)) return false;
  ParsedHeader h;
  // Copied out because the string's buffer is not a ParsedHeader and need not be aligned for one.
  // The size check above makes sure that enough bytes are there.
  std::memcpy(&h, bytes.data(), sizeof h);
  const std::string_view payload = std::string_view(bytes).substr(sizeof h);
  if (std::memcmp(h.magic, kParsedMagic, sizeof h.magic) != 0 || h.textStamp != stamp ||
      h.textSize != text.size() || h.payloadHash != HashBytes(payload))
    return false;
  try {
    Json doc;
    BoundedDomReader reader(doc, maxDepth);
    if (!Json::sax_parse(payload.begin(), payload.end(), &reader, nlohmann::json::input_format_t::cbor)) return false;
    out = std::move(doc);
    return true;
  } catch (const Json::exception&) {
    return false;
  }
}

// Failures end here silently: the caller already has its document, and the file only saves time on
// a later start.
void WriteParsed(const std::filesystem::path& file, std::string_view text, std::uint64_t stamp,
                 const Json& doc) {
  if (Application::persistentKeptInMemory()) return;
  std::vector<std::uint8_t> cbor;
  try {
    cbor = Json::to_cbor(doc);
  } catch (const Json::exception&) {
    return;
  }
  const std::string_view payload(reinterpret_cast<const char*>(cbor.data()), cbor.size());
  ParsedHeader h{};
  std::memcpy(h.magic, kParsedMagic, sizeof h.magic);
  h.textStamp = stamp;
  h.textSize = text.size();
  h.payloadHash = HashBytes(payload);
  std::string content(reinterpret_cast<const char*>(&h), sizeof h);
  content.append(payload);
  std::string error;
  // A folder that cannot be written only costs the next start the parse.
  json::WriteFileAtomically(file, content, error);
}

}  // namespace

bool SceneLoader::ParseJson(std::string_view text, const std::string& fileName, Json& out, LoadError& error) {
  // A text over the size limit does not use the cache, so it reaches the bounds check below and is
  // refused there.
  const bool cached = text.size() >= kParsedCacheMinBytes && text.size() <= json::kMaxFileBytes;
  // An empty path stands for "no cache" in the rest of the function: the text is not hashed, and
  // nothing is read or written.
  const std::filesystem::path cacheFile = cached ? ParsedCacheFile(fileName) : std::filesystem::path();
  const std::uint64_t stamp = cacheFile.empty() ? 0 : HashBytes(text);
  // Objects nest at most kMaxDepth deep, two levels of JSON each, with room for the fields inside them.
  static const json::Bounds kLevelBounds{json::kMaxFileBytes, 4 * kMaxDepth};
  if (!cacheFile.empty() &&
      ReadParsed(cacheFile, text, stamp, static_cast<std::size_t>(kLevelBounds.maxDepth), out))
    return true;
  // Size and nesting are checked before the parser sees the text. The depth limit is 4 * 64 = 256,
  // the same figure ReadParsed is given for a kept document.
  if (std::string bounded; !json::WithinBounds(text, bounded, fileName, kLevelBounds)) {
    error.where = FieldPath{fileName, {}, {}};
    error.message = bounded;
    return false;
  }
  try {
    out = Json::parse(text.begin(), text.end());
    // Reached only when the text has parsed, so the cache never holds a refused document.
    if (!cacheFile.empty()) WriteParsed(cacheFile, text, stamp, out);
    return true;
  } catch (const Json::parse_error& e) {
    // The exception counts bytes from 1, with 0 for an unknown place, and at the end of input may
    // point past the last byte, hence the min. Byte 12 on the first line gives pos 11 and is
    // reported as column 12.
    const std::size_t pos = std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < pos; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    std::string why = e.what();
    // The library's text starts with its own error id and position. Cutting after the first ": "
    // that follows "parse error" leaves only the reason, since the line and column are given here
    // already.
    if (auto k = why.find("parse error"); k != std::string::npos)
      if (auto c = why.find(": ", k); c != std::string::npos) why = why.substr(c + 2);
    error.where = FieldPath{fileName, {}, {}};
    error.message =
        "invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + why;
    return false;
  } catch (const Json::exception& e) {
    // Well-formed text the reader still refuses, e.g. a number too large for any numeric type.
    error.where = FieldPath{fileName, {}, {}};
    if (!DescribeOverflow(text, error)) error.message = std::string("invalid JSON: ") + e.what();
    return false;
  }
}

// Builds one object without a parent in `into`. References are only queued in ctx: the caller has
// to call ResolveReferences and then check for errors, also when the pointer is not null.
GameObject* SceneLoader::BuildObject(const Json& object, Scene& into, LoadContext& ctx) {
  Builder b{ctx, into};
  return b.Object(object, nullptr, "", 0, 0);
}

SceneLoadResult SceneLoader::LoadFromText(std::string_view text, const std::string& fileName, bool commit) {
  SceneLoadResult result;
  Json doc;
  LoadError parseError;
  if (!ParseJson(text, fileName, doc, parseError)) {
    result.errors.push_back(std::move(parseError));
    return result;
  }
  LoadContext ctx(fileName);
  if (!Runtime::Exists()) {
    ctx.Error("no Runtime to load the scene into; create an engine::Runtime first");
    result.errors = std::move(ctx.errors);
    return result;
  }
  // Refused before anything is built. A commit destroys the old scene's objects, and during a
  // phase some of them may be in the middle of a callback.
  if (commit && Runtime::Current().impl().inPhase > 0) {
    ctx.Error("a scene cannot replace the active one while a frame phase runs; use SceneManager::LoadScene");
    result.errors = std::move(ctx.errors);
    return result;
  }
  if (!doc.is_object() || !doc.contains("objects")) {
    reflection::ExpectedError(ctx, "a scene: {\"objects\": [...]}", doc);
    result.errors = std::move(ctx.errors);
    return result;
  }
  // Recorded without returning, so the errors of the objects below are listed in the same result.
  for (const auto& [key, v] : doc.items())
    if (key != "objects") ctx.Error("unknown key '" + key + "' of a scene (keys: objects)");
  const Json& objects = doc["objects"];
  auto staged = std::make_unique<Scene>(StemOf(fileName));
  // Set before the first object is created: nothing may be awoken while references are still
  // unresolved or the file may yet be refused. CommitScene clears it.
  staged->impl().dormant = true;
  // The display name serves until a commit; LoadFile then puts the real path in its place.
  ObjectAccess::path(*staged) = fileName;
  if (!objects.is_array()) {
    reflection::FieldScope scope(ctx, "objects");
    reflection::ExpectedError(ctx, "a list of objects", objects);
  } else {
    // Readers report bad values as errors; an exception here is a fault in a reader or a component's
    // constructor, and still must not leave half a level behind.
    try {
      Builder b{ctx, *staged};
      for (std::size_t i = 0; i < objects.size(); ++i) b.Object(objects[i], nullptr, "", i, 0);
    } catch (const std::exception& e) {
      // As an error it makes the load fail below like a bad value would, and the objects built so
      // far go with the staged scene.
      ctx.Error(std::string("reading stopped by an exception: ") + e.what());
    }
  }
  // Also runs after errors, so broken references are listed together with the bad values. The
  // staged scene must still be alive, because the handles are written into its components.
  ctx.ResolveReferences();
  if (ctx.HasErrors()) {
    result.errors = std::move(ctx.errors);
    return result;  // the staged scene goes with its objects, none of them ever awoken
  }
  result.ok = true;
  // Without a commit the staged scene is destroyed on return, which is all that Validate needs:
  // the file has been read in full and the active scene was not touched.
  if (commit) CommitScene(std::move(staged));
  return result;
}

SceneLoadResult SceneLoader::LoadFile(const std::filesystem::path& file, const std::string& fileName,
                                      bool commit) {
  std::string text, error;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    SceneLoadResult r;
    // A device or a fifo would never end (or never start); it is no scene file either.
    const bool special = std::filesystem::exists(file, ec) && !std::filesystem::is_directory(file, ec);
    r.errors.push_back(LoadError{FieldPath{fileName, {}, {}},
                                 special ? "not a regular file (" + file.string() + "); name a scene file"
                                         : "no such scene file (" + file.string() + ")"});
    return r;
  }
  if (!json::ReadText(file, text, error)) {
    SceneLoadResult r;
    r.errors.push_back(LoadError{FieldPath{fileName, {}, {}}, error});
    return r;
  }
  SceneLoadResult r = LoadFromText(text, fileName, commit);
  // After a successful commit the active scene is the one just loaded, so this records the file it
  // came from.
  if (r.ok && commit && Runtime::Exists()) ObjectAccess::path(Scene::Active()) = file;
  return r;
}

// ---- writing ----

namespace {

// Publishes the ids while a write runs, so that field writers can turn handles into ids. The
// earlier pointer comes back at the end, also after an exception. `ids` must outlive the scope,
// since only its address is kept.
struct WriteScope {
  const WriteIds* previous;
  explicit WriteScope(const WriteIds& ids) : previous(CurrentWriteIds()) { CurrentWriteIds() = &ids; }
  ~WriteScope() { CurrentWriteIds() = previous; }
};

// Numbers the tree depth first, with separate counters for objects and components. A root with two
// components and a child with one gives o1, c1, c2, o2, c3. The counters are passed by reference,
// so ids stay unique across several roots.
void AssignIds(const GameObject& o, WriteIds& ids, int& nextObject, int& nextComponent) {
  ids[o.GetHandle().Pack()] = std::string("o").append(std::to_string(++nextObject));
  // A Transform reference names its object.
  ids[o.transform().GetHandle().Pack()] = ids[o.GetHandle().Pack()];
  for (std::size_t i = 1; i < o.components().size(); ++i)
    ids[o.components()[i]->GetHandle().Pack()] = std::string("c").append(std::to_string(++nextComponent));
  for (Transform* child : o.transform().children())
    AssignIds(child->gameObject(), ids, nextObject, nextComponent);
}

// Writes only what differs from the defaults, which the reader fills in again for missing keys.
// AssignIds must have covered this tree with the same map, because ids.at throws for a handle it
// does not hold.
Json WriteTree(const GameObject& o, const WriteIds& ids) {
  Json j = Json::object();
  j["id"] = ids.at(o.GetHandle().Pack());
  j["name"] = o.name();
  if (o.tag() != "Untagged") j["tag"] = o.tag();
  if (o.layer() != 0) {
    const auto name = Layers::LayerToName(o.layer());
    // A layer without a name is written as its number; ReadLayer accepts both forms.
    j["layer"] = name.empty() ? Json(o.layer()) : Json(std::string(name));
  }
  if (!o.activeSelf()) j["active"] = false;
  const Transform& t = o.transform();
  Json pose = Json::object();
  if (t.localPosition() != kVectorZero) pose["position"] = FieldTraits<Vector3>::Write(t.localPosition());
  // Compared in the written form and not as a quaternion: a rotation that would be written as
  // three zeros is left out.
  if (FieldTraits<Quaternion>::Write(t.localRotation()) != Json::array({0.0f, 0.0f, 0.0f}))
    pose["rotation"] = FieldTraits<Quaternion>::Write(t.localRotation());
  if (t.localScale() != kVectorOne) pose["scale"] = FieldTraits<Vector3>::Write(t.localScale());
  if (!pose.empty()) j["transform"] = std::move(pose);
  Json comps = Json::array();
  for (std::size_t i = 1; i < o.components().size(); ++i) {
    const Component& c = *o.components()[i];
    const TypeInfo* info = c.GetTypeInfo();
    if (!info) {
      // Without type info there is no name for "type" and no list of fields, so the reader could
      // not create the component again.
      Console::Warning("writing '" + ObjectPath(o) + "': a component of an unregistered type is left out");
      continue;
    }
    Json cj = Json::object();
    cj["type"] = info->name;
    cj["id"] = ids.at(c.GetHandle().Pack());
    for (const FieldInfo* f : info->AllFields()) {
      Json v = f->write(static_cast<const void*>(&c));
      // A field at its default is left out, and on loading it keeps the value the component was
      // created with.
      if (v != f->defaultValue) cj[f->name] = std::move(v);
    }
    comps.push_back(std::move(cj));
  }
  if (!comps.empty()) j["components"] = std::move(comps);
  Json children = Json::array();
  for (Transform* child : t.children()) children.push_back(WriteTree(child->gameObject(), ids));
  if (!children.empty()) j["children"] = std::move(children);
  return j;
}

}  // namespace

// Returns a reference to the pointer itself, which lets WriteScope set it by assignment. There is
// one for the whole process, not one per thread, so scenes must not be written on two threads at
// once.
const WriteIds*& CurrentWriteIds() {
  static const WriteIds* current = nullptr;
  return current;
}

Json SceneLoader::Write(const Scene& scene) {
  WriteIds ids;
  int objects = 0, components = 0;
  const auto roots = scene.GetRootGameObjects();
  // All roots get their ids before the first one is written; otherwise a reference from an early
  // root to an object in a later one would find no id.
  for (GameObject* r : roots) AssignIds(*r, ids, objects, components);
  WriteScope scope(ids);
  Json list = Json::array();
  for (GameObject* r : roots) list.push_back(WriteTree(*r, ids));
  return Json{{"objects", std::move(list)}};
}

std::string SceneLoader::WriteText(const Scene& scene) { return Write(scene).dump(2) + "\n"; }

// Only this tree gets ids, and the numbering starts again at o1. A reference to an object outside
// the tree finds no id in the map.
Json SceneLoader::WriteObject(const GameObject& root) {
  WriteIds ids;
  int objects = 0, components = 0;
  AssignIds(root, ids, objects, components);
  WriteScope scope(ids);
  return WriteTree(root, ids);
}

}  // namespace engine
