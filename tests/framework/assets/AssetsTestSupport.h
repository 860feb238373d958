// Fixture of the asset tests: a headless runtime with its own persistent and data folders, the frame host,
// fresh framework state, a local HTTP server, and a pump that runs frames until a condition holds.
#pragma once

#include "platform_http/LocalHttpServer.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Norvel::Assets {
class IAssetsService;
}

namespace assets_test {

class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads `configJson` as the framework configuration and initialises the core with the assets service.
  Norvel::Assets::IAssetsService& StartService(const std::string& configJson = "{}");

  // Runs frames (the frame host drains the main-thread queue) until `done` or 20 s of wall time.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

  std::filesystem::path persistent() const;
  std::filesystem::path streamingAssets() const;
  // Writes a file under the persistent folder (creating folders); returns its absolute path.
  std::filesystem::path WriteCached(const std::string& relativePath, std::string_view content) const;
  std::string ReadCached(const std::string& relativePath) const;
  bool ExistsCached(const std::string& relativePath) const;
  // Sets a cached file's last access time to `days` days ago.
  void SetAccessedDaysAgo(const std::string& relativePath, double days) const;

  test_support::ConsoleCapture& console() { return rt->console; }

  std::unique_ptr<test_support::TempDir> dataDir;
  std::unique_ptr<test_support::TestRuntime> rt;
  testhttp::LocalHttpServer server;
};

// A small PNG (w x h, one colour) and a small JPG, made with stb_image_write.
std::string MakePng(int w, int h, std::uint32_t rgba);
std::string MakeJpg(int w, int h);
// A ZIP bundle with these entries (name -> bytes).
std::string MakeBundle(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace assets_test
