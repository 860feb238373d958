// Small JSON and file helpers shared by the engine's stores: reading a JSON file with an error that names
// the file and the position, and replacing a file atomically (a crash leaves the old or the new content,
// never half of one). Every JSON text from outside the program goes through Parse, which refuses texts
// larger or more deeply nested than its bounds before nlohmann sees them: a value that was parsed here is
// shallow enough to copy, compare and dump recursively.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::json {

// How much outside JSON the program accepts.
struct Bounds {
  std::size_t maxBytes = 64u << 20;  // bytes of text
  int maxDepth = 128;                // nested arrays and objects
};

// Nesting depth of arrays and objects in `text` (brackets inside strings do not count). Stops counting
// once `stopAbove` is passed, so the answer is at most stopAbove + 1.
int NestingDepth(std::string_view text, int stopAbove = 1 << 30);

// True when `text` is within `bounds`; otherwise false with a message naming `source` and the bound.
bool WithinBounds(std::string_view text, std::string& error, std::string_view source, const Bounds& bounds = {});

// Parses `text` within `bounds`; on failure returns false and says where and why in `error` (`source`
// names the text).
bool Parse(std::string_view text, nlohmann::json& out, std::string& error, std::string_view source = "JSON text",
           const Bounds& bounds = {});
bool Parse(std::string_view text, nlohmann::ordered_json& out, std::string& error,
           std::string_view source = "JSON text", const Bounds& bounds = {});

// Reads and parses a file. A missing file is an error too; `missing` tells the two apart when given.
bool ReadFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error, bool* missing = nullptr,
              const Bounds& bounds = {});

// Largest file ReadText reads unless told otherwise.
inline constexpr std::size_t kMaxFileBytes = 256u << 20;

// Whole-file reads of regular files of at most `maxBytes`; false with an error naming the file when it
// cannot be read, is not a regular file (a device, a fifo, a folder) or is larger. A fifo is refused at
// once, without waiting for a writer.
bool ReadText(const std::filesystem::path& file, std::string& out, std::string& error,
              std::size_t maxBytes = kMaxFileBytes);

// Whether `file` can be created or replaced as a regular file: false with an error when it names a
// folder, a device or a fifo, or when its folder cannot be written.
bool CheckWritableFile(const std::filesystem::path& file, std::string& error);

// Writes `content` to a temporary file in the same folder, flushes it to disk, then renames it over `file`
// and flushes the folder. Creates missing folders. False with an error naming the file on failure, in
// which case the old file is untouched.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content, std::string& error);

// Deletes the temporaries WriteFileAtomically left beside `file` in processes that were killed before the
// rename ("<name>.tmp-<pid>-<n>" of a pid that no longer runs). Those of live processes stay. Returns what
// was deleted.
std::vector<std::filesystem::path> RemoveStaleTemporaries(const std::filesystem::path& file);

}  // namespace engine::json
