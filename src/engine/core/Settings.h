// The engine's persistent key-value store: typed ints, floats and strings by key, kept in one JSON file,
// settings.json in Application::persistentDataPath(). A key holds one type at a time; reading it as
// another type gives the caller's default. Thread-safe.
//
// The store is loaded at first use. Save() writes it atomically; Shutdown() (the Runtime's destructor)
// saves pending changes and unloads it. A store file that cannot be parsed is set aside as
// settings.json.corrupt-<timestamp> with a console warning and the game starts with an empty store.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class Settings {
 public:
  static constexpr std::string_view kFileName = "settings.json";

  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static void SetFloat(std::string_view key, float value);  // NaN and infinities are refused
  static std::string GetString(std::string_view key, std::string_view defaultValue = {});
  static void SetString(std::string_view key, std::string_view value);

  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // Writes the store now. False (and a console error) when the file could not be written; the values stay.
  // False without a word while the persistent folder is kept in memory (Application).
  static bool Save();
  // Drops unsaved changes and reads the file again, as a new run of the program would.
  static void Reload();
  // Saves pending changes and unloads; the next use loads from the then persistent folder.
  static void Shutdown();

  static std::filesystem::path FilePath();
};

}  // namespace engine
