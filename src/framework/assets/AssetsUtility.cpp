/*
 * Turns resource names and URLs into relative cache paths, and checks that a path stays below its
 * root. A configured resource keeps its own name under the resource folder. A URL is reduced to a
 * readable name plus a hash of the whole URL, and its extension comes from the meta file stored
 * beside it. The hash works on UTF-16 units, so the UTF-8 text is decoded first. Changing the
 * hash, the name rules or the folder names makes files that are already cached impossible to find.
 */
#include "framework/assets/AssetsUtility.h"

#include "framework/assets/Cache.h"
#include "framework/core/Exceptions.h"

namespace Norvel::Assets {
namespace {

// Decodes UTF-8 into UTF-16 code units, calling `unit` for each. A malformed byte becomes U+FFFD, as a
// decoder of the platform's strings would give.
template <class F>
void ForEachUtf16Unit(std::string_view s, F&& unit) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // These defaults cover malformed input: one replacement character, then decoding resumes at
    // the very next byte.
    std::uint32_t cp = 0xFFFD;
    std::size_t length = 1;
    // The bounds test comes first, so a sequence cut off by the end of the text is not read past
    // its end.
    auto cont = [&](std::size_t k) {
      return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2 && cont(1)) {
      cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      length = 2;
    } else if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      cp = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      // Rejects overlong forms and lone surrogates. The length stays 1, so the bytes E0 80 80 give
      // three replacement characters, one for each byte.
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD; else length = 3;
    } else if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
      cp = ((b0 & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD; else length = 4;
    }
    i += length;
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and then DE00.
      cp -= 0x10000;
      if (!unit(static_cast<std::uint16_t>(0xD800 + (cp >> 10)))) return;
      if (!unit(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)))) return;
    } else if (!unit(static_cast<std::uint16_t>(cp))) {
      return;
    }
  }
}

std::string_view StripLeading(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  return s;
}

}  // namespace

std::string AssetsUtility::CombineUri(std::string_view baseUri, std::string_view relativeUri) {
  // Raise may return, depending on the exception policy, so the empty result must follow it.
  if (baseUri.empty()) {
    Exceptions::Raise(ArgumentException({}, kEmptyServerUrl));
    return {};
  }
  while (!baseUri.empty() && baseUri.back() == '/') baseUri.remove_suffix(1);
  std::string out(baseUri);
  out += '/';
  out += StripLeading(relativeUri);
  return out;
}

std::string AssetsUtility::GetFilePathInCache(std::string_view relativePath) {
  std::string out(ResourcesRelativePath);
  out += '/';
  out += StripLeading(relativePath);
  return out;
}

std::string AssetsUtility::GetVariantCachePath(std::string_view resourceIdentifier,
                                               std::string_view variantIdentifier) {
  // Without this case the default variant's path would end in '/', which IsSafeRelativePath
  // refuses.
  if (variantIdentifier.empty()) return GetFilePathInCache(resourceIdentifier);
  std::string path(resourceIdentifier);
  path += '/';
  path += variantIdentifier;
  return GetFilePathInCache(path);
}

std::int32_t AssetsUtility::GetStableHashCode(std::string_view utf8Text) {
  // Two running hashes take the units in turn. For "abc", h1 takes 'a' and 'c' (177604, then
  // 5860903) and h2 takes 'b' (177607). They are unsigned because the products overflow, and
  // unsigned overflow wraps as defined.
  std::uint32_t h1 = 5381, h2 = 5381;
  bool even = true;
  ForEachUtf16Unit(utf8Text, [&](std::uint16_t u) {
    if (u == 0) return false;
    if (even) {
      h1 = ((h1 << 5) + h1) ^ u;
    } else {
      h2 = ((h2 << 5) + h2) ^ u;
    }
    even = !even;
    return true;
  });
  return static_cast<std::int32_t>(h1 + h2 * 1566083941u);
}

std::string AssetsUtility::GetUrlFileName(std::string_view url) {
  std::string_view segment = url;
  // "img/logo.v2.png" gives "logo.v2", and "img/pic?size=2", which has no dot, gives "pic_size_2".
  if (auto slash = segment.rfind('/'); slash != std::string_view::npos) segment = segment.substr(slash + 1);
  if (auto dot = segment.rfind('.'); dot != std::string_view::npos) segment = segment.substr(0, dot);
  std::string name;
  name.reserve(std::min(segment.size(), kMaxUrlNameLength));
  // Works on bytes, so a two-byte UTF-8 letter becomes two underscores.
  for (char c : segment) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (name.empty() && c == '.') continue;  // no hidden files, no "." or ".."
    name += plain ? c : '_';
    if (name.size() == kMaxUrlNameLength) break;
  }
  if (name.empty()) name = "file";
  return name;
}

std::string AssetsUtility::GetTemporaryCacheBasePath(std::string_view url) {
  const std::int32_t h = GetStableHashCode(url);
  // The most negative hash has no positive counterpart and keeps its sign.
  const std::int64_t n = (h < 0 && h != INT32_MIN) ? -static_cast<std::int64_t>(h) : h;
  std::string path(TemporaryFilesRelativePath);
  path += '/';
  path += GetUrlFileName(url);
  path += '_';
  path += std::to_string(n);
  return path;
}

std::string AssetsUtility::GetTemporaryCachePathForUrl(std::string_view url, std::optional<AssetMetadata>& metadata) {
  std::string path = GetTemporaryCacheBasePath(url);
  // The meta file sits at the path without extension, because the extension is not known until it
  // has been read.
  metadata = Cache::LoadFileMeta(path + std::string(Cache::MetaExtension));
  if (metadata) path += metadata->fileExtension;
  return path;
}

std::string_view AssetsUtility::GetExtensionForMimeType(const std::optional<std::string>& mimeType) {
  if (!mimeType) return {};
  const std::string& m = *mimeType;
  if (m == "video/mp4") return ".mp4";
  if (m == "text/html") return ".html";
  if (m == "image/png") return ".png";
  if (m == "image/gif") return ".gif";
  if (m == "image/jpg" || m == "image/jpeg") return ".jpg";
  return {};
}

bool AssetsUtility::IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  // The test is <= so that a trailing '/' is seen as an empty last segment: "a/" is refused, while
  // "a" ends the loop after one round.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    // A NUL would cut the path short in system calls, so the file opened would differ from the
    // path checked.
    if (segment.find('\\') != std::string_view::npos || segment.find('\0') != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace Norvel::Assets
