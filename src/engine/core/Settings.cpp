// The settings store. File form:
//   {"ints": {"countStartLvl0": 3}, "floats": {"volume": 0.5}, "strings": {"QXSDK_ad_source": "organic"}}
// Sections keep each key's type across runs (a float 3.0 and an int 3 look alike in JSON).
#include "engine/core/Settings.h"

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Json.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <variant>

namespace engine {

namespace {

constexpr const char* kInts = "ints";
constexpr const char* kFloats = "floats";
constexpr const char* kStrings = "strings";

using Value = std::variant<int, float, std::string>;

struct Store {
  std::mutex mutex;
  bool loaded = false;
  bool dirty = false;
  std::filesystem::path file;                      // where the loaded values came from
  std::map<std::string, Value, std::less<>> values;  // ordered: the file diffs cleanly between saves
  bool fileIsFolder = false;  // the store's name is taken by a folder: nothing is written
};

// A function-local static is built on the first call, and the language makes that safe when
// threads race for it.
Store& S() {
  static Store s;
  return s;
}

// The time is in UTC to the second: sixteen characters, which fit in buf with the terminator. Two
// calls within one second give the same text, so SetAside has to handle a name that is taken.
std::string CorruptSuffix() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Moves an unusable store out of the way so that it can be inspected and is not overwritten.
void SetAside(const std::filesystem::path& file, const std::string& why) {
  std::filesystem::path target = file;
  target += ".corrupt-" + CorruptSuffix();
  std::error_code ec;
  // rename() replaces an existing file on POSIX, so a taken name gets "-1", then "-2" and so on,
  // to keep earlier set-aside stores. If exists() fails it returns false and ends the loop;
  // rename() then sets ec afresh.
  for (int i = 1; std::filesystem::exists(target, ec) && i < 1000; ++i) {
    target = file;
    target += ".corrupt-" + CorruptSuffix() + "-" + std::to_string(i);
  }
  std::filesystem::rename(file, target, ec);
  if (ec) {
    Console::Warning("Settings: " + why + "; it could not be moved aside (" + ec.message() +
                     "), starting with empty settings");
  } else {
    Console::Warning("Settings: " + why + "; moved it to '" + target.string() + "' and started with empty settings");
  }
}

// Reads the entries of one section; entries of the wrong kind are skipped with a warning.
template <class Check, class Put>
void ReadSection(const nlohmann::json& root, const char* name, const std::filesystem::path& file, Check check,
                 Put put) {
  auto it = root.find(name);
  // A section that is absent is normal and gives no warning.
  if (it == root.end()) return;
  if (!it->is_object()) {
    Console::Warning("Settings: section '" + std::string(name) + "' of '" + file.string() +
                     "' is not an object; its values are ignored");
    return;
  }
  for (auto& [key, v] : it->items()) {
    // check must come before put, because get<T>() throws on a string where a number is wanted and
    // would cut 2.5 to 2 for an int.
    if (check(v))
      put(key, v);
    else
      Console::Warning("Settings: '" + key + "' in section '" + name + "' of '" + file.string() +
                       "' has the wrong kind of value (" + v.dump() + "); it is ignored");
  }
}

void LoadLocked(Store& s) {
  s.values.clear();
  s.dirty = false;
  s.loaded = true;
  s.file = Settings::FilePath();
  // A writer killed between its temporary file and the rename leaves the temporary behind.
  for (const auto& stale : json::RemoveStaleTemporaries(s.file))
    Console::Info("Settings: removed '" + stale.string() + "', left by a run that ended while saving");
  std::error_code ec;
  s.fileIsFolder = std::filesystem::is_directory(s.file, ec);
  if (s.fileIsFolder) {
    // Someone else's folder: neither read nor moved aside, and never written over.
    Console::Warning("Settings: '" + s.file.string() +
                     "' is a folder, not the settings file; the settings are kept in memory for this run");
    return;
  }
  nlohmann::json root;
  std::string error;
  bool missing = false;
  if (!json::ReadFile(s.file, root, error, &missing)) {
    if (!missing) SetAside(s.file, "the store is unreadable (" + error + ")");
    return;
  }
  if (!root.is_object()) {
    SetAside(s.file, "the store '" + s.file.string() + "' does not hold a JSON object");
    return;
  }
  ReadSection(
      root, kInts, s.file,
      [](const nlohmann::json& v) {
        return v.is_number_integer() && v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
               v.get<std::int64_t>() <= std::numeric_limits<int>::max();
      },
      [&](const std::string& k, const nlohmann::json& v) { s.values[k] = v.get<int>(); });
  ReadSection(
      root, kFloats, s.file, [](const nlohmann::json& v) { return v.is_number(); },
      [&](const std::string& k, const nlohmann::json& v) { s.values[k] = v.get<float>(); });
  ReadSection(
      root, kStrings, s.file, [](const nlohmann::json& v) { return v.is_string(); },
      [&](const std::string& k, const nlohmann::json& v) { s.values[k] = v.get<std::string>(); });
}

// Every entry point holds the lock and has the store loaded.
Store& Locked(std::unique_lock<std::mutex>& lock) {
  Store& s = S();
  // The lock belongs to the caller, so the mutex stays held for as long as the caller works with
  // the returned reference.
  lock = std::unique_lock(s.mutex);
  if (!s.loaded) LoadLocked(s);
  return s;
}

bool SaveLocked(Store& s) {
  if (s.fileIsFolder || Application::persistentKeptInMemory()) return false;  // already said: nothing is written
  nlohmann::json root = {{kInts, nlohmann::json::object()},
                         {kFloats, nlohmann::json::object()},
                         {kStrings, nlohmann::json::object()}};
  for (const auto& [key, v] : s.values) {
    if (auto* i = std::get_if<int>(&v))
      root[kInts][key] = *i;
    else if (auto* f = std::get_if<float>(&v))
      root[kFloats][key] = static_cast<double>(*f);  // float -> double is exact; the text round-trips
    else
      root[kStrings][key] = std::get<std::string>(v);
  }
  std::string error;
  // Invalid UTF-8 in a string would make dump() throw: write it replaced rather than lose the whole store.
  const std::string text = root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (!json::WriteFileAtomically(s.file, text, error)) {
    Console::Error("Settings: could not save (" + error + "); the values are kept in memory");
    return false;
  }
  s.dirty = false;
  return true;
}

// T must be exactly one of the alternatives of Value. The result is a copy made under the lock, so
// no caller keeps a reference into the map.
template <class T>
T Get(std::string_view key, T defaultValue) {
  std::unique_lock<std::mutex> lock;
  Store& s = Locked(lock);
  auto it = s.values.find(key);
  if (it == s.values.end()) return defaultValue;
  if (auto* v = std::get_if<T>(&it->second)) return *v;
  return defaultValue;
}

void Set(std::string_view key, Value value) {
  std::unique_lock<std::mutex> lock;
  Store& s = Locked(lock);
  // Storing an equal value leaves dirty alone and saves a needless write. Variants holding
  // different types compare unequal, so setting float 3.0 over int 3 replaces the value and its
  // type.
  auto it = s.values.find(key);
  if (it == s.values.end())
    s.values.emplace(std::string(key), std::move(value));
  else if (it->second != value)
    it->second = std::move(value);
  else
    return;
  s.dirty = true;
}

}  // namespace

// Takes no lock, which lets LoadLocked call it while holding the non-recursive mutex.
std::filesystem::path Settings::FilePath() { return Application::persistentDataPath() / kFileName; }

int Settings::GetInt(std::string_view key, int defaultValue) { return Get<int>(key, defaultValue); }
float Settings::GetFloat(std::string_view key, float defaultValue) { return Get<float>(key, defaultValue); }
std::string Settings::GetString(std::string_view key, std::string_view defaultValue) {
  return Get<std::string>(key, std::string(defaultValue));
}

void Settings::SetInt(std::string_view key, int value) { Set(key, value); }
// The std::string is spelled out because a string_view does not convert to it implicitly, and so
// not to Value either.
void Settings::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }
void Settings::SetFloat(std::string_view key, float value) {
  if (!std::isfinite(value)) {
    // JSON has no such numbers: the value would come back as something else after a restart.
    Console::Error("Settings::SetFloat('" + std::string(key) + "'): " + std::to_string(value) +
                   " is not a finite number and is not stored");
    // The key keeps whatever value it had before.
    return;
  }
  Set(key, value);
}

// True for a value of any type, so a getter of another type can still return its default for this
// key.
bool Settings::HasKey(std::string_view key) {
  std::unique_lock<std::mutex> lock;
  Store& s = Locked(lock);
  return s.values.find(key) != s.values.end();
}

// Changes memory only; the key leaves the file at the next save.
void Settings::DeleteKey(std::string_view key) {
  std::unique_lock<std::mutex> lock;
  Store& s = Locked(lock);
  auto it = s.values.find(key);
  if (it == s.values.end()) return;
  s.values.erase(it);
  s.dirty = true;
}

void Settings::DeleteAll() {
  std::unique_lock<std::mutex> lock;
  Store& s = Locked(lock);
  if (s.values.empty()) return;
  s.values.clear();
  s.dirty = true;
}

// Writes even when nothing is dirty. As a first use it loads the file before writing, so existing
// values are not replaced by an empty store.
bool Settings::Save() {
  std::unique_lock<std::mutex> lock;
  Store& s = Locked(lock);
  return SaveLocked(s);
}

void Settings::Reload() {
  // Goes to S() directly, because Locked would load a store not yet loaded and LoadLocked would
  // then read it a second time.
  Store& s = S();
  std::lock_guard lock(s.mutex);
  LoadLocked(s);
}

void Settings::Shutdown() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  // A store that was never loaded is not read just to be unloaded. SaveLocked is called and not
  // Save, which would lock the mutex again.
  if (s.loaded && s.dirty) SaveLocked(s);
  s.values.clear();
  s.loaded = false;
  s.dirty = false;
}

}  // namespace engine
