// Resource lookup below the data folder.
#include "engine/core/Resources.h"

#include "engine/core/Application.h"
#include "engine/core/Console.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace engine {

namespace {

// The whole stream, read in large blocks (a byte-at-a-time copy costs more than the reading itself).
template <class Bytes>
Bytes ReadWhole(std::ifstream& in) {
  Bytes bytes;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // A file that grew since its size was taken: the rest as it comes.
  char block[4096];
  while (in.read(block, sizeof block) || in.gcount() > 0)
    bytes.insert(bytes.end(), block, block + in.gcount());
  return bytes;
}

// Resource paths come from configuration and data files: keep them inside the Resources folder.
bool IsSafe(std::string_view path) {
  // The empty test comes first because front() on an empty view is undefined. A NUL is refused
  // since it would cut the path short wherever it is passed on as a C string.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos)
    return false;
  // Compares whole path parts, so "a..b/c" passes while "a/../b" is refused.
  for (const auto& part : std::filesystem::path(path))
    if (part == "..") return false;
  return true;
}

bool IsFile(const std::filesystem::path& p) {
  // With an error_code a failed lookup counts as "not a file" instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::filesystem::path Resources::Root() { return Application::dataPath() / "Resources"; }

std::optional<std::filesystem::path> Resources::ResolvePath(std::string_view path) {
  if (!IsSafe(path)) {
    Console::Warning("Resources: refused the path '" + std::string(path) +
                     "'; resource paths are relative to the Resources folder and may not contain '..'");
    return std::nullopt;
  }
  const std::filesystem::path base = Root() / std::filesystem::path(path);
  const std::string ext = base.extension().string();
  // An exact match wins: "Core/config.json" is tried as it stands before any extension is added.
  for (std::string_view known : kExtensions)
    if (ext == known && IsFile(base)) return base;
  for (std::string_view known : kExtensions) {
    std::filesystem::path candidate = base;
    // Appends rather than replaces, so "level.1" becomes "level.1.json". The first hit in
    // kExtensions order is returned, so config.json hides config.txt.
    candidate += std::string(known);
    if (IsFile(candidate)) return candidate;
  }
  return std::nullopt;
}

bool Resources::Exists(std::string_view path) { return ResolvePath(path).has_value(); }

std::optional<std::vector<std::uint8_t>> Resources::LoadBytes(std::string_view path) {
  auto file = ResolvePath(path);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) {
    Console::Error("Resources: '" + file->string() + "' exists but cannot be read");
    return std::nullopt;
  }
  return ReadWhole<std::vector<std::uint8_t>>(in);
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
  auto file = ResolvePath(path);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) {
    Console::Error("Resources: '" + file->string() + "' exists but cannot be read");
    return std::nullopt;
  }
  std::string text = ReadWhole<std::string>(in);
  // Text editors on other systems leave a byte-order mark that JSON and plist readers choke on.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

}  // namespace engine
