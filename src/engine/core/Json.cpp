// JSON and atomic file helpers.
#include "engine/core/Json.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace engine::json {

namespace {

std::string Errno(const char* what, const std::filesystem::path& p) {
  return std::string(what) + " '" + p.string() + "': " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool Parse(std::string_view text, nlohmann::json& out, std::string& error, std::string_view source) {
  try {
    out = nlohmann::json::parse(text.begin(), text.end());
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    error = std::string(source) + " is not valid JSON (at byte " + std::to_string(e.byte) + "): " + e.what();
    return false;
  } catch (const nlohmann::json::exception& e) {  // e.g. a number too large for any numeric type
    error = std::string(source) + " is not valid JSON: " + e.what();
    return false;
  }
}

bool ReadText(const std::filesystem::path& file, std::string& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = Errno("cannot open", file);
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    error = Errno("cannot read", file);
    return false;
  }
  out = std::move(ss).str();
  return true;
}

bool ReadFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error, bool* missing) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  if (missing) *missing = !exists && !ec;
  const std::string name = file.string();
  if (!exists) {
    error = "'" + name + "' does not exist";
    return false;
  }
  std::string text;
  if (!ReadText(file, text, error)) return false;
  return Parse(text, out, error, "'" + name + "'");
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content, std::string& error) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create the folder '" + dir.string() + "': " + ec.message();
    return false;
  }
  // Unique per process and call, so concurrent writers of different files never share a temporary.
  const std::filesystem::path tmp =
      dir / (file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = Errno("cannot create", tmp);
    return false;
  }
  bool ok = WriteAll(fd, content);
  if (!ok) error = Errno("cannot write", tmp);
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = Errno("cannot flush", tmp);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = Errno("cannot close", tmp);
  }
  if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
    ok = false;
    error = Errno("cannot replace", file);
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself reaches the disk only once the folder is flushed.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

namespace {

// A process that no longer exists (a pid of another user's live process counts as alive).
bool IsDeadProcess(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// "<name>.tmp-<pid>-<n>" -> pid; -1 when the name is not of that form.
long TemporaryOwner(std::string_view entry, std::string_view fileName) {
  const std::string prefix = std::string(fileName) + ".tmp-";
  if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return -1;
  std::string_view rest = entry.substr(prefix.size());
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 9 || dash + 1 == rest.size()) return -1;
  long pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return -1;
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1))
    if (c < '0' || c > '9') return -1;
  return pid;
}

}  // namespace

std::vector<std::filesystem::path> RemoveStaleTemporaries(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> removed;
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const std::string name = file.filename().string();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    const long pid = TemporaryOwner(entry, name);
    // A live writer (this process included) may be about to rename its temporary: leave it alone.
    if (pid < 0 || !IsDeadProcess(pid)) continue;
    std::error_code removeError;
    if (std::filesystem::remove(it->path(), removeError)) removed.push_back(it->path());
  }
  return removed;
}

}  // namespace engine::json
