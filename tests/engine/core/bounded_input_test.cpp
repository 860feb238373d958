// Outside input within bounds: JSON refused when too large or too deeply nested, only regular files of
// bounded size read, targets for writing checked, and outside text made fit for one log line.
#include "engine/core/Json.h"
#include "engine/core/LogText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace engine {
namespace {

// Makes 2 * depth bytes, so Nested(9) is 18 bytes and 9 levels deep, and only the nesting bound
// can refuse it under a limit of 1024 bytes.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(BoundedJson, TextsBeyondTheBoundsAreRefusedNamingTheSource) {
  struct Case {
    const char* name;
    std::string text;
    // Byte limit first, then nesting limit; {} takes the defaults, where the nesting limit is 128.
    // The size case is 1 + 100 + 1 = 102 bytes against 64 but only one level deep, so its message
    // can come only from the size check.
    json::Bounds bounds;
    bool ok;
    const char* message;
  } cases[] = {
      {"at the depth limit", Nested(8), {1024, 8}, true, ""},
      {"one level deeper", Nested(9), {1024, 8}, false, "the test text is nested deeper than 8 levels"},
      {"brackets inside strings do not count", "[\"" + std::string(50, '[') + "\"]", {1024, 2}, true, ""},
      {"an escaped quote keeps the string open", R"(["\"[[[[["])", {1024, 2}, true, ""},
      {"objects count as arrays do", R"({"a": {"b": {"c": 1}}})", {1024, 2}, false, "nested deeper than 2"},
      {"200000 deep with the default bounds", Nested(200000), {}, false, "nested deeper than 128"},
      {"larger than the size limit",
       "[" + std::string(100, ' ') + "]",
       {64, 8},
       false,
       "the test text is too large to read as JSON (102 bytes, at most 64)"},
      {"invalid JSON still says where", "[1, }", {}, false, "the test text is not valid JSON (at byte 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json out;
    std::string error;
    EXPECT_EQ(json::Parse(c.text, out, error, "the test text", c.bounds), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    nlohmann::ordered_json ordered;
    // The JSON type that keeps the order of keys must obey the same bounds; only the result is
    // compared, as the message was checked above.
    EXPECT_EQ(json::Parse(c.text, ordered, error, "the test text", c.bounds), c.ok);
  }
  // A result above the limit says only that the text is too deep: 1000 levels with a limit of 10
  // give 11, not 1000.
  EXPECT_EQ(json::NestingDepth(Nested(1000), 10), 11) << "counting stops past the limit";
  // Brackets inside strings do not count, however the string's quotes and backslashes fall.
  const std::pair<const char*, int> depths[] = {
      {R"(["[[[", "]]"])", 1},
      {R"({"a\"[[": [1]})", 2},
      {R"({"a\\": [[1]]})", 3},
      {R"(["\\\"[", ["x\\\\"], [[]]])", 3},
      {R"(["", "\\", [{"": "\"\\\""}]])", 3},
      {R"([1, "unclosed [[[)", 1},
      {"", 0},
  };
  // The limit of 100 is above each depth in the table, so these are exact counts. The unclosed
  // string still gives 1, as counting does not need valid JSON.
  for (const auto& [text, depth] : depths) EXPECT_EQ(json::NestingDepth(text, 100), depth) << text;
}

TEST(BoundedFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
  test_support::TempDir dir("sandbash-bounded");
  const auto small = dir.Write("small.txt", "hello");
  const auto fifo = dir / "fifo";
  // A blocking open of a fifo for reading waits until a writer appears, so a reader that opened
  // first and checked the type later would hang the test here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::filesystem::path file;
    // The limit is inclusive: the 5-byte file is read with 5 and refused with 4.
    std::size_t maxBytes;
    const char* message;  // empty: read
  } cases[] = {
      {"a regular file", small, 5, ""},
      {"a file above the limit", small, 4, "is too large (5 bytes, at most 4)"},
      {"an endless device", "/dev/zero", json::kMaxFileBytes, "is not a regular file"},
      {"a fifo without a writer (refused without waiting)", fifo, json::kMaxFileBytes,
       "is not a regular file"},
      {"a folder", dir.path(), json::kMaxFileBytes, "(it is a folder)"},
      {"a missing file", dir / "missing", json::kMaxFileBytes, "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text, error;
    const bool ok = json::ReadText(c.file, text, error, c.maxBytes);
    EXPECT_EQ(ok, *c.message == '\0') << error;
    if (ok)
      EXPECT_EQ(text, "hello");
    else
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::string error;
  EXPECT_TRUE(json::CheckWritableFile(small, error));
  // The target need not exist yet, but its folder must: the path through missing folders below is
  // refused.
  EXPECT_TRUE(json::CheckWritableFile(dir / "new.txt", error));
  EXPECT_FALSE(json::CheckWritableFile(fifo, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(json::CheckWritableFile(dir.path(), error));
  EXPECT_FALSE(json::CheckWritableFile(dir / "no" / "folder" / "x.txt", error));
  EXPECT_FALSE(json::CheckWritableFile("/dev/null", error)) << "a device is no place for a file";
}

TEST(LogText, OutsideTextCannotEndOrForgeALine) {
  struct Case {
    std::string text;
    std::size_t max;
    // A backslash is doubled too, so a literal \n in the text stays distinct from an escaped line
    // break; the bytes of UTF-8 letters pass unchanged.
    std::string expected;
  } cases[] = {
      {"market://details?id=x\r\nX-Injected: 1", 512, "market://details?id=x\\r\\nX-Injected: 1"},
      {std::string("tab\there\x01\x7f", 10), 512, "tab\\there\\x01\\x7f"},
      {"back\\slash", 512, "back\\\\slash"},
      {"gr\xC3\xBC\xC3\x9F", 512, "gr\xC3\xBC\xC3\x9F"},
      {std::string(1000, 'a'), 10, "aaaaaaaaaa... (1000 bytes)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logtext::Escape(c.text, c.max), c.expected);
    EXPECT_EQ(logtext::Escape(c.text, c.max).find('\n'), std::string::npos);
  }
}

TEST(LogText, AdvertisingIdsInBodiesAreMasked) {
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    // The first four characters of an id survive. The body need not be valid JSON: an unterminated
    // value is masked to its end, while an escaped key inside another string is left alone.
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"idfa":"38400000-8cf0-11bd-b23e-10b96e40000d","app_id":"com.x"})",
       R"({"idfa":"3840)" + ellipsis + R"(","app_id":"com.x"})"},
      {R"({"gaid" : "abcdefgh", "advertising_id":"1234567"})",
       R"({"gaid" : "abcd)" + ellipsis + R"(", "advertising_id":"1234)" + ellipsis + R"("})"},
      {R"({"idfa":null,"idfv":"keep-this-one"})", R"({"idfa":null,"idfv":"keep-this-one"})"},
      {R"({"name":"idfa","idfa":"")", R"({"name":"idfa","idfa":"")"},
      {R"({"idfa":"unterminated-value)", R"({"idfa":"unte)" + ellipsis},
      {R"({"note":"say \"idfa\":\"secret-value\""})", R"({"note":"say \"idfa\":\"secret-value\""})"},
  };
  for (const Case& c : cases) EXPECT_EQ(logtext::MaskAdvertisingIds(c.body), c.expected) << c.body;
  EXPECT_EQ(logtext::MaskId(""), "");
  EXPECT_EQ(logtext::MaskId("ab"), "ab" + ellipsis);
  // The part with the id is 29 bytes, so it fits within the limit of 40 and only masking can
  // remove the id. The size reported is that of the unmasked body: 29 + 2000 = 2029.
  const std::string line = logtext::Body(R"({"idfa":"38400000-8cf0-11bd"})" + std::string(2000, 'x'), 40);
  EXPECT_EQ(line.find("38400000"), std::string::npos);
  EXPECT_NE(line.find("... (2029 bytes)"), std::string::npos) << line;
}

}  // namespace
}  // namespace engine
