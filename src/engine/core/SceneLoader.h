// Reading and writing scene and template files (format: data/SceneFormat.md). Loading happens in a staging
// area: objects are built, every reference is resolved, and only a file without errors reaches a scene.
#pragma once

#include "engine/core/Reflection.h"
#include "engine/core/Scene.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class GameObject;

// State of one file being read: where we are (for error messages), the file's id table, references
// waiting for their targets, and the errors so far.
class LoadContext {
 public:
  explicit LoadContext(std::string file);

  FieldPath where;                 // file, current object path and field path
  std::vector<LoadError> errors;
  bool allowReferences = true;     // data assets have no objects to point at

  void Error(std::string message);  // at the current place
  bool HasErrors() const { return !errors.empty(); }

  // Objects and components share one id namespace per file. False (with an error) for a taken id.
  bool DefineId(const std::string& id, Handle target);
  void AddFixup(std::string id, const reflection::ReferenceTarget& target, Handle* out);
  // Fills every waiting reference; dangling and wrong-type ids become errors.
  void ResolveReferences();

 private:
  struct Fixup {
    std::string id;
    reflection::ReferenceTarget target;
    Handle* out;
    FieldPath where;
  };
  std::unordered_map<std::string, Handle> ids_;
  std::vector<Fixup> fixups_;
};

class SceneLoader {
 public:
  // Parses `text` as the scene file `fileName` (used in messages and as the scene's name). When `commit`
  // and there are no errors, the new scene replaces the active one (persistent objects stay) and its
  // Awake/OnEnable calls have run on return. Never throws on bad input.
  static SceneLoadResult LoadFromText(std::string_view text, const std::string& fileName, bool commit = true);
  static SceneLoadResult LoadFile(const std::filesystem::path& file, const std::string& fileName, bool commit);

  // The scene as a file: every object and component gets an id, references are written as ids, fields
  // that equal their defaults are left out. Reading it back gives the same scene.
  static nlohmann::json Write(const Scene& scene);
  static std::string WriteText(const Scene& scene);
  static nlohmann::json WriteObject(const GameObject& root);  // one object tree, ids as in Write

  // Builds one object description (with its children) into a dormant scene, for templates. Returns null
  // when the description is unusable; errors go to ctx.
  static GameObject* BuildObject(const nlohmann::json& object, Scene& into, LoadContext& ctx);

  // Parses JSON text; errors name the line and column.
  static bool ParseJson(std::string_view text, const std::string& fileName, nlohmann::json& out, LoadError& error);
};

}  // namespace engine
