// JSON and atomic file helpers.
#include "engine/core/Json.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <system_error>

namespace engine::json {

namespace {

// Reads, checks and writes whole files and parses JSON, reporting failure as false plus a message
// in the caller's error string. ReadFile chains the reading half: ReadText loads the bytes, then
// Parse measures them through WithinBounds before the parser runs. WriteFileAtomically goes from a
// temporary to a flush to a rename, and RemoveStaleTemporaries later recognises leftovers by the
// name pattern used there, so the two must change together. System call messages are built from
// errno, so they have to be made before another call overwrites it.
std::string Errno(const char* what, const std::filesystem::path& p) {
  return std::string(what) + " '" + p.string() + "': " + std::strerror(errno);
}

// "'<file>'" followed by the parts, built by appending.
std::string Named(const std::filesystem::path& file, std::initializer_list<std::string_view> parts) {
  // The parts are views, often of std::to_string temporaries in the caller's argument list. Those
  // live until the end of the full call expression, so the parts are copied here and must not be
  // kept.
  std::string out = "'";
  out += file.native();
  out += '\'';
  for (std::string_view part : parts) out += part;
  return out;
}

// A write may accept fewer bytes than offered, so the view shrinks by what was taken and the loop
// goes on with the rest. Empty data succeeds without a system call.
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

// A single scan without recursion, so deep input costs no stack. It does not check the grammar:
// '[' and '{' count alike, and mismatched pairs are left for the parser to reject.
int NestingDepth(std::string_view text, int stopAbove) {
  int depth = 0, deepest = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char c = *p++;
    if (c == '"') {
      // Skip the string: to the next quote that no backslash escapes.
      for (;;) {
        const auto* q = static_cast<const char*>(std::memchr(p, '"', std::size_t(end - p)));
        if (!q) return deepest;  // an unclosed string holds the rest
        // Counts the backslashes directly before the quote: an odd number escapes it, an even
        // number is escaped backslashes only. In "a\\" the two slashes pair up and the quote
        // closes the string; in "a\" the one slash makes it part of the text. The count stops at
        // p, so it never reaches back past the opening quote or an earlier escaped one.
        std::size_t slashes = 0;
        while (q - slashes > p && q[-1 - std::ptrdiff_t(slashes)] == '\\') ++slashes;
        p = q + 1;
        if (slashes % 2 == 0) break;
      }
    } else if (c == '{' || c == '[') {
      // deepest is assigned only when depth exceeds it, and only then compared with the limit.
      // With stopAbove 2, "[[[[" leaves the loop at the third bracket and returns 3.
      if (++depth > deepest && (deepest = depth) > stopAbove) break;
    } else if (c == '}' || c == ']') {
      // Surplus closing brackets leave the depth at zero; going negative would hide the nesting
      // that follows them.
      if (depth > 0) --depth;
    }
  }
  return deepest;
}

bool WithinBounds(std::string_view text, std::string& error, std::string_view source, const Bounds& bounds) {
  // The size is compared first because it costs nothing, while the depth check scans the text. A
  // text of exactly maxBytes passes.
  if (text.size() > bounds.maxBytes) {
    error = std::string(source) + " is too large to read as JSON (" + std::to_string(text.size()) +
            " bytes, at most " + std::to_string(bounds.maxBytes) + ")";
    return false;
  }
  if (NestingDepth(text, bounds.maxDepth) > bounds.maxDepth) {
    error = std::string(source) + " is nested deeper than " + std::to_string(bounds.maxDepth) +
            " levels of arrays and objects; it is refused";
    return false;
  }
  return true;
}

namespace {

template <class J>
bool ParseInto(std::string_view text, J& out, std::string& error, std::string_view source,
               const Bounds& bounds) {
  // The bounds have to be checked before J::parse builds a value. When the check or the parse
  // fails, out keeps its former value, since the assignment happens only after a complete parse.
  if (!WithinBounds(text, error, source, bounds)) return false;
  try {
    out = J::parse(text.begin(), text.end());
    // parse_error derives from exception, so its handler must come first or the byte position
    // would be lost from the message.
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    error = std::string(source) + " is not valid JSON (at byte " + std::to_string(e.byte) + "): " + e.what();
    return false;
  } catch (const nlohmann::json::exception& e) {  // e.g. a number too large for any numeric type
    error = std::string(source) + " is not valid JSON: " + e.what();
    return false;
  }
}

}  // namespace

bool Parse(std::string_view text, nlohmann::json& out, std::string& error, std::string_view source,
           const Bounds& bounds) {
  return ParseInto(text, out, error, source, bounds);
}

bool Parse(std::string_view text, nlohmann::ordered_json& out, std::string& error, std::string_view source,
           const Bounds& bounds) {
  return ParseInto(text, out, error, source, bounds);
}

bool ReadText(const std::filesystem::path& file, std::string& out, std::string& error, std::size_t maxBytes) {
  // Non-blocking open: a fifo without a writer must not hold the caller up before it can be refused.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = Errno("cannot open", file);
    return false;
  }
  // Closes the descriptor on each return below, including the error paths.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = Errno("cannot read", file);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = Named(
        file, {" is not a regular file", S_ISDIR(st.st_mode) ? " (it is a folder)" : "", "; name a file"});
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    error = Named(file, {" is too large (", std::to_string(st.st_size), " bytes, at most ",
                         std::to_string(maxBytes), ")"});
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string text;
  // The size from fstat only sets the initial capacity. The loop reads until read returns 0, so a
  // file that shrank or grew since then is still read to its actual end.
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Errno("cannot read", file);
      return false;
    }
    if (n == 0) break;
    // A file that grows while it is read stops at the bound as well.
    if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
      error = Named(file, {" is too large (more than ", std::to_string(maxBytes), " bytes)"});
      return false;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  // Only a complete read reaches the caller; after an error out is unchanged.
  out = std::move(text);
  return true;
}

bool CheckWritableFile(const std::filesystem::path& file, std::string& error) {
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      error = Named(file, {" is not a regular file", S_ISDIR(st.st_mode) ? " (it is a folder)" : "",
                           "; name a file to write"});
      return false;
    }
    if (::access(file.c_str(), W_OK) != 0) {
      error = Errno("cannot write", file);
      return false;
    }
    return true;
  }
  // A bare name such as "a.json" has an empty parent path, which stands for the current folder.
  // Creating an entry in a folder takes both write and search permission on it.
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    error = "cannot create " + Named(file, {" in "}) + Named(dir, {": ", std::strerror(errno)});
    return false;
  }
  return true;
}

bool ReadFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error, bool* missing,
              const Bounds& bounds) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  // When the existence check itself fails, ec is set and missing stays false, so a caller does not
  // mistake an unreadable path for an absent file.
  if (missing) *missing = !exists && !ec;
  if (!exists) {
    error = Named(file, {" does not exist"});
    return false;
  }
  std::string text;
  if (!ReadText(file, text, error, bounds.maxBytes)) return false;
  return Parse(text, out, error, Named(file, {}), bounds);
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content, std::string& error) {
  static std::atomic<unsigned> counter{0};
  // The temporary goes into the target's own folder because rename cannot move a file across file
  // systems.
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create the folder '" + dir.string() + "': " + ec.message();
    return false;
  }
  // Unique per process and call, so concurrent writers of different files never share a temporary.
  const std::filesystem::path tmp = dir / (file.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                                           "-" + std::to_string(counter++));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = Errno("cannot create", tmp);
    return false;
  }
  bool ok = WriteAll(fd, content);
  if (!ok) error = Errno("cannot write", tmp);
  // The content has to be on disk before the rename; otherwise a crash could leave the new name
  // pointing at incomplete data.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = Errno("cannot flush", tmp);
  }
  // close stands first in the condition so that it runs even after an earlier failure; the test of
  // ok then keeps the first error message from being overwritten.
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
  // Flushing the folder is best effort: the rename has already put the new content in place, so a
  // failure here does not turn the result into false.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

namespace {

// A process that no longer exists (a pid of another user's live process counts as alive).
bool IsDeadProcess(long pid) {
  // kill gives zero and negative pids a special meaning, addressing groups of processes, so they
  // are never probed. Signal 0 delivers nothing and only tests for existence.
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// "<name>.tmp-<pid>-<n>" -> pid; -1 when the name is not of that form.
long TemporaryOwner(std::string_view entry, std::string_view fileName) {
  const std::string prefix = std::string(fileName) + ".tmp-";
  if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return -1;
  std::string_view rest = entry.substr(prefix.size());
  const auto dash = rest.find('-');
  // For "a.json.tmp-123-4" and the file name "a.json", rest is "123-4", dash is 3 and the result
  // is 123. Either number being empty rejects the name. At most nine digits are accepted, so the
  // pid stays at or below 999999999 and fits a 32-bit pid_t.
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
  // A folder that cannot be opened sets ec and yields an empty list; an error while advancing ends
  // the walk with what was removed so far.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    const long pid = TemporaryOwner(entry, name);
    // A live writer (this process included) may be about to rename its temporary: leave it alone.
    if (pid < 0 || !IsDeadProcess(pid)) continue;
    // A separate error code keeps one failed deletion from ending the loop through ec. remove also
    // returns false for an entry that is already gone, so that is not reported.
    std::error_code removeError;
    if (std::filesystem::remove(it->path(), removeError)) removed.push_back(it->path());
  }
  return removed;
}

}  // namespace engine::json
