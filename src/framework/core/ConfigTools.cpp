// Loading the framework configuration (StreamingAssets file or resource) and its stored patch.
#include "framework/core/ConfigTools.h"

#include "engine/core/Application.h"
#include "engine/core/Json.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"
#include "framework/core/Config.h"
#include "framework/core/CryptographyUtility.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>

namespace Norvel {
namespace {

namespace fs = std::filesystem;

// The public methods of ConfigTools lock the mutex. It is recursive because ApplyPatch and
// RevertStoredPatch call LoadConfig while holding it, and loading can itself lead back to
// LoadConfig.
struct State {
  std::recursive_mutex mutex;
  Config config;
  bool loaded = false;
  bool useStreamingAssets = true;
  std::string hash;
  std::string source;
  std::shared_ptr<DiagnosticsConfigNode> diagnostics;
};

State& TheState() {
  static State s;
  return s;
}

// Absent or unreadable: nullopt (the callers fall back to the next source).
std::optional<std::string> ReadFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::string text, error;
  if (!engine::json::ReadText(file, text, error)) return std::nullopt;
  return text;
}

// Temporary file, flush, rename: a crash never leaves half a patch behind.
bool StorePatchFile(const fs::path& file, std::string_view text) {
  std::string error;
  return engine::json::WriteFileAtomically(file, text, error);
}

fs::path PatchFile() { return engine::Application::persistentDataPath() / ConfigTools::kPatchFileName; }
fs::path CounterPatchFile() {
  return engine::Application::persistentDataPath() / ConfigTools::kCounterPatchFileName;
}

// Settings and files go together, so that no hash is left behind to vouch for a patch file. A file
// that does not exist is no error here.
void ForgetStoredPatch() {
  engine::Settings::DeleteKey(ConfigTools::kPatchedConfigHashKey);
  engine::Settings::DeleteKey(ConfigTools::kLastPatchIdKey);
  std::error_code ec;
  fs::remove(PatchFile(), ec);
  fs::remove(CounterPatchFile(), ec);
}

void FollowDiagnostics(State& s) {
  // The handler is added once, together with the node; forced reloads come through here again and
  // would otherwise pile up handlers. The captured reference stays good because the state is
  // static.
  if (!s.diagnostics) {
    s.diagnostics = s.config.GetConfigNode<DiagnosticsConfigNode>();
    s.diagnostics->UpdatedExternally.Add(
        [&s] { Exceptions::SetThrowExceptions(s.diagnostics->throwExceptions); });
  }
  Exceptions::SetThrowExceptions(s.diagnostics->throwExceptions);
}

}  // namespace

Config& ConfigTools::LoadConfig(bool forceReload) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  if (s.loaded && !forceReload) return s.config;
  // Set before reading: a log line written while loading may create the logger, whose loader asks for
  // this configuration again and must get the one in progress.
  s.loaded = true;

  std::optional<std::string> text;
  std::string source;
  if (s.useStreamingAssets) {
    fs::path file = engine::Application::streamingAssetsPath() / kStreamingAssetsFile;
    text = ReadFile(file);
    source = file.string();
  }
  // Reached when the file is switched off, absent or unreadable. The source is replaced too, so
  // that it names the text really used.
  if (!text) {
    text = engine::Resources::LoadText(kResourcePath);
    source = "resource " + std::string(kResourcePath);
  }
  if (!text) {
    Log::Warning("Local config not found");
    // With an empty hash the check below cannot pass, so a stored patch is forgotten instead of
    // being applied to an empty configuration.
    s.hash.clear();
    s.source.clear();
    s.config.LoadFromJson(nlohmann::json::object(), "no local config");
  } else {
    s.hash = Utility::CryptographyUtility::MD5(*text);
    s.source = source;
    s.config.LoadFromText(*text, source);
  }

  const std::string storedHash = engine::Settings::GetString(kPatchedConfigHashKey);
  // Patch writers killed before their rename leave temporaries beside the patch files.
  for (const auto& file : {PatchFile(), CounterPatchFile()})
    for (const auto& stale : engine::json::RemoveStaleTemporaries(file))
      Log::InfoFormat("Removed {0}, left by a run that ended while storing a configuration patch.", stale.string());
  std::error_code ec;
  // A patch belongs to one base text. If it was stored over text A and the application now ships
  // text B, the hashes differ and the patch is forgotten; the same happens when its file is gone.
  if (!s.hash.empty() && storedHash == s.hash && fs::exists(PatchFile(), ec)) {
    if (auto patch = ReadFile(PatchFile())) s.config.ApplyPatch(*patch, PatchFile().string());
  } else {
    ForgetStoredPatch();
  }
  FollowDiagnostics(s);
  return s.config;
}

bool ConfigTools::IsLoaded() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.loaded;
}

bool ConfigTools::ApplyPatch(std::string_view patchText, bool permanent, std::string_view sourceName) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  // Loads first if needed, so that the patch lands on the base text and s.hash is known before it
  // is stored.
  Config& config = LoadConfig();
  const std::string source(sourceName);
  nlohmann::json patch;
  if (!Config::ParseJson(patchText, source, patch)) return false;

  std::string patchId;
  // The id is taken out before merging so that it does not become part of the configuration. A
  // string is used as it is, another type as its JSON text, so the number 42 gives "42".
  if (auto id = patch.find("patchId"); id != patch.end()) {
    patchId = id->is_string() ? id->get<std::string>() : id->dump();
    patch.erase(id);
  }
  if (patchId.empty()) patchId = Utility::CryptographyUtility::MD5(patchText);

  nlohmann::json counter;
  if (!config.ApplyPatchJson(patch, source, &counter)) return false;
  if (!permanent) return true;

  if (!StorePatchFile(PatchFile(), patchText) || !StorePatchFile(CounterPatchFile(), counter.dump(2))) {
    Log::ErrorFormat(
        "Could not store the config patch in '{0}'; it applies to this run only. Check that the "
        "folder is writable.",
        PatchFile().parent_path().string());
    // One file without the other is not kept. The result is still true because the running
    // configuration already has the patch.
    ForgetStoredPatch();
    return true;
  }
  // Written only after both files are in place, since this hash is what makes the next load accept
  // the patch.
  engine::Settings::SetString(kPatchedConfigHashKey, s.hash);
  engine::Settings::SetString(kLastPatchIdKey, patchId);
  engine::Settings::Save();
  return true;
}

bool ConfigTools::RevertStoredPatch() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  Config& config = LoadConfig();
  // Has to be read before ForgetStoredPatch deletes it. If it cannot be read, the stored patch is
  // forgotten all the same, but the running configuration keeps its values and the result is
  // false.
  auto counter = ReadFile(CounterPatchFile());
  bool reverted = counter && config.ApplyPatch(*counter, CounterPatchFile().string());
  ForgetStoredPatch();
  engine::Settings::Save();
  return reverted;
}

std::string ConfigTools::CurrentConfigHash() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.hash;
}

std::string ConfigTools::CurrentConfigSource() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.source;
}

void ConfigTools::SetUseStreamingAssets(bool use) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.useStreamingAssets = use;
}

// The Config object and the diagnostics node stay, so references already handed out remain valid
// and the next load refills the same object.
void ConfigTools::ResetForTests() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.loaded = false;
  s.useStreamingAssets = true;
  s.hash.clear();
  s.source.clear();
}

}  // namespace Norvel
