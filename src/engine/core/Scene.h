// A loaded level: the objects it owns in order. Also the persistent scene of objects that survive loads.
#pragma once

#include "engine/core/Reflection.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class Component;
struct LoadError;

class Scene {
 public:
  explicit Scene(std::string name);
  ~Scene();  // OnDestroy to every component, children first
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  const std::filesystem::path& path() const { return path_; }
  std::vector<GameObject*> GetRootGameObjects() const;
  std::size_t objectCount() const;

  // Every component of active objects, depth first as in the file; includeInactive for all of them.
  void ForEachComponent(const std::function<void(Component&)>& fn, bool includeInactive = false) const;

  // The loaded scenes: the active level, then the persistent scene.
  static Scene& Active();
  static Scene& Persistent();
  static void ForEachLoadedRoot(const std::function<void(GameObject&)>& fn);

  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  friend class GameObject;
  friend class Runtime;
  friend class SceneManager;
  friend class SceneLoader;
  friend struct ObjectAccess;
  std::string name_;
  std::filesystem::path path_;
  std::unique_ptr<Impl> impl_;
};

// Scene files are JSON (see SceneFormat.md in data/). Loading is all or nothing: any error refuses the file
// with every error listed, and the current scene stays as it was.
struct SceneLoadResult {
  bool ok = false;
  std::vector<LoadError> errors;
  std::string Describe() const;  // one line per error
};

class SceneManager {
 public:
  // Replaces the active scene at the end of the current frame (persistent objects stay).
  // `level` is a path relative to the data folder's "levels/" ("first" or "first.json") or a file path.
  static void LoadScene(std::string level);
  // Replaces it now; for start-up, tools and tests. Awake/OnEnable of the new scene run before returning.
  static SceneLoadResult LoadSceneNow(const std::string& level);
  // Only reads and validates (the "level check" tool).
  static SceneLoadResult Validate(const std::string& level);
  static std::filesystem::path Resolve(const std::string& level);
};

}  // namespace engine
