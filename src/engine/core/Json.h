// Small JSON and file helpers shared by the engine's stores: reading a JSON file with an error that names
// the file and the position, and replacing a file atomically (a crash leaves the old or the new content,
// never half of one).
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::json {

// Parses `text`; on failure returns false and says where and why in `error` (`source` names the text).
bool Parse(std::string_view text, nlohmann::json& out, std::string& error, std::string_view source = "JSON text");

// Reads and parses a file. A missing file is an error too; `missing` tells the two apart when given.
bool ReadFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error, bool* missing = nullptr);

// Whole-file reads; false with an error naming the file when it cannot be read.
bool ReadText(const std::filesystem::path& file, std::string& out, std::string& error);

// Writes `content` to a temporary file in the same folder, flushes it to disk, then renames it over `file`
// and flushes the folder. Creates missing folders. False with an error naming the file on failure, in
// which case the old file is untouched.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content, std::string& error);

// Deletes the temporaries WriteFileAtomically left beside `file` in processes that were killed before the
// rename ("<name>.tmp-<pid>-<n>" of a pid that no longer runs). Those of live processes stay. Returns what
// was deleted.
std::vector<std::filesystem::path> RemoveStaleTemporaries(const std::filesystem::path& file);

}  // namespace engine::json
