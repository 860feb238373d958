// Large JSON documents kept in binary form between starts: read back while their text is the same,
// parsed again (and the file replaced) when the text changed or the file is damaged, never kept when the
// text does not parse.
#include "support/TestRuntime.h"

#include "engine/core/Application.h"
#include "engine/core/HashBytes.h"
#include "engine/core/SceneLoader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace engine;

// A scene of `count` crates: large enough to be kept, with numbers of every kind and escaped text.
std::string Crates(int count, float x) {
  nlohmann::json objects = nlohmann::json::array();
  for (int i = 0; i < count; ++i)
    objects.push_back({{"name", "Crate \"" + std::to_string(i) + "\" \u00e9"},
                       {"transform", {{"position", {x + i * 0.1f, -i, 1e-7 * i}}}},
                       {"active", i % 2 == 0},
                       {"tag", nullptr}});
  return nlohmann::json{{"objects", objects}}.dump(2);
}

std::vector<std::filesystem::path> Kept() {
  std::vector<std::filesystem::path> files;
  const auto folder = Application::persistentDataPath() / "Cache" / "parsed";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) files.push_back(e.path());
  return files;
}

ino_t FileId(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_ino;
}

nlohmann::json Parse(const std::string& text, const std::string& name = "crates.json") {
  nlohmann::json out;
  LoadError error;
  EXPECT_TRUE(SceneLoader::ParseJson(text, name, out, error)) << error.Describe();
  return out;
}

TEST(ParsedCache, LargeDocumentsReadBackAsParsedAndDamageOrChangesParseAgain) {
  test_support::TestRuntime rt;
  const std::string text = Crates(200, 1.5f);
  ASSERT_GT(text.size(), 8u * 1024);
  const nlohmann::json parsed = nlohmann::json::parse(text);

  EXPECT_EQ(Parse(text), parsed);
  auto files = Kept();
  ASSERT_EQ(files.size(), 1u) << "the parsed document is kept";
  const ino_t written = FileId(files[0]);
  EXPECT_EQ(Parse(text), parsed) << "read back";
  EXPECT_EQ(FileId(files[0]), written) << "not written again";

  // Damaged: parsed again, the file replaced.
  std::string bytes;
  {
    std::ifstream in(files[0], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  bytes[bytes.size() - 10] ^= 0x21;
  std::ofstream(files[0], std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_EQ(Parse(text), parsed);
  EXPECT_NE(FileId(files[0]), written);

  // Changed text of the same file: its own values, not the kept ones.
  const std::string changed = Crates(200, 2.5f);
  EXPECT_EQ(Parse(changed), nlohmann::json::parse(changed));
  EXPECT_EQ(Kept().size(), 1u);

  // Small documents are parsed each time and not kept.
  EXPECT_EQ(Parse(R"({"objects": []})", "small.json"), nlohmann::json::parse(R"({"objects": []})"));
  EXPECT_EQ(Kept().size(), 1u);
}

TEST(ParsedCache, TextThatDoesNotParseIsReportedAndNeverKept) {
  test_support::TestRuntime rt;
  const std::string bad = Crates(200, 1.5f) + ",";
  for (int run = 0; run < 2; ++run) {
    nlohmann::json out;
    LoadError error;
    EXPECT_FALSE(SceneLoader::ParseJson(bad, "bad.json", out, error));
    EXPECT_NE(error.Describe().find("invalid JSON at line"), std::string::npos) << error.Describe();
  }
  EXPECT_TRUE(Kept().empty());
}

// A kept file made to pass the checks (the right stamp and checksum) but nested far deeper than any level
// may be is not followed down: the text is parsed instead, and the run goes on.
TEST(ParsedCache, AKeptFileNestedTooDeeplyIsIgnored) {
  test_support::TestRuntime rt;
  const std::string text = Crates(200, 1.5f);
  Parse(text);
  const auto files = Kept();
  ASSERT_EQ(files.size(), 1u);
  std::string payload(200000, '\x81');  // CBOR: an array of one element, 200000 times over
  payload += '\x00';
  std::string file("SBJSON1\n", 8);
  for (const std::uint64_t v : {HashBytes(text), std::uint64_t(text.size()), HashBytes(payload)})
    file.append(reinterpret_cast<const char*>(&v), sizeof v);
  file += payload;
  std::ofstream(files[0], std::ios::binary | std::ios::trunc) << file;
  EXPECT_EQ(Parse(text), nlohmann::json::parse(text));
}

}  // namespace
