// Path rules, the URL hash, MIME types, meta files and the status code tables.
#include "framework/assets/AssetMetadata.h"
#include "framework/assets/AssetsRequestStatusCode.h"
#include "framework/assets/AssetsUtility.h"
#include "framework/assets/FileDownloaderStatusCode.h"

#include <gtest/gtest.h>

#include <climits>

using Norvel::Assets::AssetMetadata;
using Norvel::Assets::AssetsUtility;

namespace {

// These numbers must stay fixed, because the hash becomes part of temporary file names: a changed
// result would give a URL a different cache path. The value for "abc" returns as the suffix in
// TemporaryPathOfUrl.
TEST(AssetsUtility, StableHashMatchesKnownValues) {
  EXPECT_EQ(AssetsUtility::GetStableHashCode(""), 371857150);
  EXPECT_EQ(AssetsUtility::GetStableHashCode("abc"), 1099313834);
  // Hashing stops at a unit of value 0.
  EXPECT_EQ(AssetsUtility::GetStableHashCode(std::string("abc\0def", 7)), 1099313834);
  // A surrogate written as UTF-8 is three broken bytes, each hashed as U+FFFD, at both ends of the range.
  const std::string threeReplacements = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
  // The two strings encode U+D800 and U+DFFF, the first and last surrogates.
  for (const char* surrogate : {"\xED\xA0\x80", "\xED\xBF\xBF"})
    EXPECT_EQ(AssetsUtility::GetStableHashCode(surrogate),
              AssetsUtility::GetStableHashCode(threeReplacements));
  // U+E000 is the first code point after the surrogates and is valid, so it must not be hashed as
  // three replacements. This pins the upper edge of the range check.
  EXPECT_NE(AssetsUtility::GetStableHashCode("\xEE\x80\x80"),
            AssetsUtility::GetStableHashCode(threeReplacements));
}

// The path is "Temp/", the cleaned name from the URL, an underscore and the hash of the URL.
TEST(AssetsUtility, TemporaryPathOfUrl) {
  EXPECT_EQ(AssetsUtility::GetTemporaryCacheBasePath("abc"), "Temp/abc_1099313834");
  // The most negative hash keeps its sign (this URL's UTF-16 units hash to it; each non-ASCII byte of its
  // UTF-8 form becomes '_' in the name).
  const std::string minUrl = "http://127.0.0.1/c/x\u1b04\u80fe";
  // An assertion, since the next check says nothing about the sign unless the hash really is
  // INT_MIN. That value has no positive counterpart in an int, which is why it is a case of its
  // own.
  ASSERT_EQ(AssetsUtility::GetStableHashCode(minUrl), INT_MIN);
  // The two characters take three UTF-8 bytes each, so x is followed by six replacement
  // underscores and then the separator, seven in a row.
  EXPECT_EQ(AssetsUtility::GetTemporaryCacheBasePath(minUrl), "Temp/x_______-2147483648");
  // Any other negative hash is written without its sign.
  EXPECT_EQ(AssetsUtility::GetStableHashCode("http://cdn/a.png"), -720013008);
  EXPECT_EQ(AssetsUtility::GetTemporaryCacheBasePath("http://cdn/a.png"), "Temp/a_720013008");
  // The query and the extension are missing from the name, but the query still counts in the hash.
  EXPECT_EQ(AssetsUtility::GetTemporaryCacheBasePath("http://cdn/v/clip.mp4?v=1"), "Temp/clip_1514550201");

  // URLs that differ just in their query share the readable part, so the hash alone must keep
  // their cache files apart.
  const std::string a = AssetsUtility::GetTemporaryCacheBasePath("http://cdn/v/clip.mp4?v=1");
  const std::string b = AssetsUtility::GetTemporaryCacheBasePath("http://cdn/v/clip.mp4?v=2");
  EXPECT_EQ(a.substr(0, 10), "Temp/clip_");
  EXPECT_EQ(b.substr(0, 10), "Temp/clip_");
  EXPECT_NE(a, b);
}

TEST(AssetsUtility, UrlNamePartIsASafeFileName) {
  struct Case {
    std::string url, name;
  };
  // The name is the last path segment without query and last extension. In "..%2F..%2Fevil.mp4"
  // the percent signs are not decoded: ".mp4" goes, the leading dots go, and each % becomes an
  // underscore, which leaves "_2F.._2Fevil". When nothing usable remains, the name is "file".
  const Case cases[] = {
      {"http://cdn/v/clip.mp4?v=2", "clip"},
      {"http://cdn/v/banner", "banner"},
      {"http://cdn/v/archive.tar.gz", "archive.tar"},
      {"http://cdn/a/../../etc/passwd", "passwd"},
      {"http://cdn/a/..%2F..%2Fevil.mp4", "_2F.._2Fevil"},
      {"http://cdn/a/..", "file"},
      {"http://cdn/.hidden.png", "hidden"},
      {"http://cdn/...x.png", "x"},
      {"http://cdn/", "file"},
      {"http://cdn/a\\b c.png", "a_b_c"},
      {"http://cdn/" + std::string(200, 'n') + ".png", std::string(AssetsUtility::kMaxUrlNameLength, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string name = AssetsUtility::GetUrlFileName(c.url);
    EXPECT_EQ(name, c.name);
    // The complete path is checked as well, because that is what gets joined to the cache folder.
    EXPECT_TRUE(AssetsUtility::IsSafeRelativePath(AssetsUtility::GetTemporaryCacheBasePath(c.url)));
  }
}

// Joining leaves one slash at the seam however many the two sides bring. Cache paths lose a
// leading slash so that they stay relative, and an empty variant adds no segment.
TEST(AssetsUtility, CombineUriAndCachePaths) {
  EXPECT_EQ(AssetsUtility::CombineUri("http://cdn/base/", "/b/x"), "http://cdn/base/b/x");
  EXPECT_EQ(AssetsUtility::CombineUri("http://cdn/base", "b/x"), "http://cdn/base/b/x");
  EXPECT_EQ(AssetsUtility::CombineUri("http://cdn//", "//b"), "http://cdn/b");
  EXPECT_EQ(AssetsUtility::CombineUri("", "b"), "");  // argument error, logged
  EXPECT_EQ(AssetsUtility::GetFilePathInCache("/bundles/cars"), "AssetBundles/bundles/cars");
  EXPECT_EQ(AssetsUtility::GetVariantCachePath("cars", ""), "AssetBundles/cars");
  EXPECT_EQ(AssetsUtility::GetVariantCachePath("cars", "high"), "AssetBundles/cars/high");
}

TEST(AssetsUtility, MimeTypeToExtension) {
  struct Case {
    std::optional<std::string> mime;
    std::string extension;
  };
  // The match is exact: a parameter or different letter case gives no extension. An empty result
  // is a normal answer, not an error.
  const Case cases[] = {
      {"video/mp4", ".mp4"},   {"text/html", ".html"},  {"image/png", ".png"},
      {"image/gif", ".gif"},   {"image/jpg", ".jpg"},   {"image/jpeg", ".jpg"},
      {"text/html; charset=utf-8", ""},                   {"Video/MP4", ""},
      {"application/octet-stream", ""},                   {std::nullopt, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AssetsUtility::GetExtensionForMimeType(c.mime), c.extension) << c.mime.value_or("none");
}

// A path passes when it is relative and has no empty, "." or ".." segment. "a/" fails because its
// last segment is empty.
TEST(AssetsUtility, SafeRelativePaths) {
  for (std::string_view ok : {"Temp/a_1", "AssetBundles/cars/high", "a"})
    EXPECT_TRUE(AssetsUtility::IsSafeRelativePath(ok)) << ok;
  for (std::string_view bad : {"", "/etc/passwd", "AssetBundles/../x", "..", "a/./b", "a//b", "a/", "a\\..\\b"})
    EXPECT_FALSE(AssetsUtility::IsSafeRelativePath(bad)) << bad;
}

TEST(AssetMetadata, RoundTripAndRefusals) {
  AssetMetadata m{7, "video/mp4", ".mp4"};
  // The exact text matters, including field order and the null for a missing MIME type, because
  // the download tests compare stored meta files as strings.
  EXPECT_EQ(m.ToJson(), R"({"fileVersion":7,"mimeType":"video/mp4","fileExtension":".mp4"})");
  EXPECT_EQ(AssetMetadata::FromJson(m.ToJson()), m);
  AssetMetadata none{1, std::nullopt, ""};
  EXPECT_EQ(none.ToJson(), R"({"fileVersion":1,"mimeType":null,"fileExtension":""})");
  EXPECT_EQ(AssetMetadata::FromJson(none.ToJson()), none);
  // This is the largest 32-bit unsigned version, and one more is refused below. It also shows that
  // the other two fields may be left out.
  EXPECT_EQ(AssetMetadata::FromJson(R"({"fileVersion":4294967295})")->fileVersion, 4294967295u);

  // The extension is appended to a cache path, so it has to begin with a dot and must not carry
  // path segments such as "/../../x".
  for (std::string_view bad : {"", "not json", "[]", "{}", R"({"fileVersion":-1})", R"({"fileVersion":1.5})",
                               R"({"fileVersion":"1"})", R"({"fileVersion":4294967296})",
                               R"({"fileVersion":1,"mimeType":3})", R"({"fileVersion":1,"fileExtension":7})",
                               R"({"fileVersion":1,"fileExtension":"/../../x"})",
                               R"({"fileVersion":1,"fileExtension":"mp4"})"}) {
    std::string why;
    EXPECT_FALSE(AssetMetadata::FromJson(bad, &why).has_value()) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

TEST(StatusCodes, DownloaderMappingsAndTexts) {
  using D = Norvel::Web::FileDownloaderStatusCode;
  using A = Norvel::Assets::AssetsRequestStatusCode;
  // Success is 200 to 299 and server errors are 500 to 599. Whatever else is listed, including 0
  // and 600, counts as 400.
  const std::pair<long, int> http[] = {{100, 400}, {199, 400}, {200, 0}, {299, 0}, {300, 400}, {404, 400},
                                       {499, 400}, {500, 500}, {599, 500}, {600, 400}, {0, 400}};
  for (auto [status, code] : http) EXPECT_EQ(D::AnalyzeHttpStatusCode(status), code) << status;
  // Most codes pass through unchanged. 102, an existing destination, becomes 100, and the unknown
  // 77 becomes the general error 1.
  const std::pair<int, int> toAssets[] = {{0, 0},     {1, 1},     {2, 2},     {100, 100}, {101, 101},
                                          {102, 100}, {400, 400}, {401, 401}, {500, 500}, {77, 1}};
  for (auto [d, a] : toAssets) EXPECT_EQ(A::AnalyzeFileDownloaderStatusCode(d), a) << d;
  EXPECT_EQ(D::GetMessage(2), "Request timed out.");
  EXPECT_EQ(D::GetMessage(401), "Web request has been cancelled.");
  EXPECT_EQ(D::GetMessage(3), "");
}

}  // namespace
