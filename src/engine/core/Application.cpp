// Folders, identity and the URL opener.
#include "engine/core/Application.h"
#include "engine/core/LogText.h"

#include "engine/core/Console.h"
#include "engine/core/Settings.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace engine {

namespace {

constexpr std::string_view kDefaultVersion = "0.1.0";
constexpr std::string_view kPlatformName = "Linux";
constexpr std::string_view kDesktopOpener = "xdg-open";

// The data folder of the source tree this file was built from: lets a developer build run without
// options. An installed build passes --data-dir or sets SANDBASH_DATA_DIR instead.
std::filesystem::path SourceDataDir() {
  return (std::filesystem::path(__FILE__).parent_path() / ".." / ".." / ".." / "data").lexically_normal();
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::filesystem::path HomeDir() {
  std::string home = Env("HOME");
  return home.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(home);
}

// XDG says a relative base directory is invalid and must be ignored.
std::filesystem::path XdgBase(const char* variable, const char* fallbackBelowHome) {
  std::filesystem::path p = Env(variable);
  if (!p.empty() && p.is_absolute()) return p;
  return HomeDir() / fallbackBelowHome;
}

bool DesktopOpen(const std::string& url) {
  // fork/exec with the address as one argument: no shell ever sees it. Everything the child needs is
  // prepared before fork, since a child of a threaded program may only make async-signal-safe calls.
  std::string opener(kDesktopOpener);
  std::string arg(url);
  char* argv[] = {opener.data(), arg.data(), nullptr};
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The grandchild runs the opener, so it never lingers as our zombie however long it takes.
    pid_t grandchild = fork();
    if (grandchild == 0) {
      execvp(argv[0], argv);
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct State {
  std::mutex mutex;
  std::filesystem::path dataDir, persistentDir, cacheDir;
  std::string identifier{Application::kDefaultIdentifier};
  std::string version{kDefaultVersion};
  Application::UrlOpener opener;
  bool persistentInMemory = false;
};

State& S() {
  static State s;
  return s;
}

// Language and region of the user's locale, from the variables POSIX consults for messages.
std::pair<std::string, std::string> LocaleParts() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = Env(name);
    if (!locale.empty()) break;
  }
  // "de_AT.UTF-8@euro" -> "de", "AT"; "C" and "POSIX" carry no language.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return {"en", ""};
  std::string lang = locale.substr(0, locale.find('_'));
  std::string region = locale.find('_') == std::string::npos ? "" : locale.substr(locale.find('_') + 1);
  auto alpha = [](const std::string& s) {
    return s.size() == 2 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c); });
  };
  if (!alpha(lang)) return {"en", ""};
  std::transform(lang.begin(), lang.end(), lang.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!alpha(region)) region.clear();
  std::transform(region.begin(), region.end(), region.begin(), [](unsigned char c) { return std::toupper(c); });
  return {lang, region};
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

void Application::Configure(const std::filesystem::path& dataDir, const std::filesystem::path& persistentDir,
                            const std::filesystem::path& cacheDir, std::string_view identifier) {
  const std::filesystem::path before = persistentDataPath();
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.dataDir = dataDir;
    s.persistentDir = persistentDir;
    s.cacheDir = cacheDir;
    s.identifier = identifier.empty() ? std::string(kDefaultIdentifier) : std::string(identifier);
  }
  if (persistentDataPath() != before) {
    // The store and the log belong to their folder: finish them there, the next use opens the new one.
    Settings::Shutdown();
    Console::CloseLogFile();
  }
}

void Application::Reset() { Configure({}, {}, {}, {}); }

std::filesystem::path Application::dataPath() {
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    if (!s.dataDir.empty()) return s.dataDir;
  }
  std::string fromEnv = Env(kDataDirVariable.data());
  if (!fromEnv.empty()) return fromEnv;
  return SourceDataDir();
}

std::filesystem::path Application::persistentDataPath() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.persistentDir.empty()) return s.persistentDir;
  return XdgBase("XDG_DATA_HOME", ".local/share") / s.identifier;
}

std::filesystem::path Application::persistentCacheFile(std::string_view folder, std::string_view name) {
  return persistentDataPath() / "Cache" / folder / name;
}

std::filesystem::path Application::persistentCacheFile(std::string_view folder, std::uint64_t key,
                                                       std::string_view extension) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  return persistentCacheFile(folder, std::string(hex) + std::string(extension));
}

void Application::SetPersistentKeptInMemory(bool inMemory) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.persistentInMemory = inMemory;
}

bool Application::persistentKeptInMemory() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.persistentInMemory;
}

std::filesystem::path Application::temporaryCachePath() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.cacheDir.empty()) return s.cacheDir;
  return XdgBase("XDG_CACHE_HOME", ".cache") / s.identifier;
}

std::filesystem::path Application::streamingAssetsPath() { return dataPath() / "StreamingAssets"; }

std::string Application::identifier() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.identifier;
}

std::string Application::version() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.version;
}

void Application::SetVersion(std::string_view version) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.version = version.empty() ? std::string(kDefaultVersion) : std::string(version);
}

std::string Application::platform() { return std::string(kPlatformName); }
std::string Application::systemLanguage() { return LocaleParts().first; }
std::string Application::systemRegion() { return LocaleParts().second; }

bool Application::IsOpenableUrl(std::string_view url) {
  // A scheme and something after it; control characters would let the address smuggle a second line to
  // whatever parses it downstream.
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return false;
  for (std::string_view scheme : {"http://", "https://", "market://", "itms-apps://"}) {
    if (StartsWithNoCase(url, scheme) && url.size() > scheme.size()) return true;
  }
  return false;
}

bool Application::OpenURL(std::string_view url) {
  if (!IsOpenableUrl(url)) {
    Console::Warning("OpenURL refused '" + logtext::Escape(url) +
                     "': only http://, https://, market:// and itms-apps:// addresses are opened");
    return false;
  }
  UrlOpener opener;
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    opener = s.opener;
  }
  const std::string text(url);
  const bool ok = opener ? opener(text) : DesktopOpen(text);
  if (!ok) Console::Warning("OpenURL could not hand '" + logtext::Escape(text) + "' to the desktop (is xdg-open installed?)");
  return ok;
}

void Application::SetUrlOpener(UrlOpener opener) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.opener = std::move(opener);
}

}  // namespace engine
