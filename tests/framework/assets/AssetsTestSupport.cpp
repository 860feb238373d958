/*
 * Builds a separate world for each asset test and makes the images and bundles that the tests
 * serve or cache. SetUp brings up the server, a data folder, the runtime and then the framework,
 * in that order because later steps use earlier ones. StartService loads the configuration and
 * pumps frames until the core is ready. From then on results arrive while PumpUntil runs frames on
 * the test's thread. The cache helpers work straight on the persistent folder, so a test can plant
 * files before the service starts.
 */
#include "AssetsTestSupport.h"

#include "framework/FrameworkReset.h"

#include "engine/core/Application.h"
#include "framework/assets/AssetsService.h"
#include "framework/core/Application.h"
#include "framework/core/Config.h"
#include "framework/core/ConfigTools.h"
#include "framework/core/Core.h"
#include "framework/core/Exceptions.h"
#include "framework/core/TesselHost.h"

#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace assets_test {
namespace fs = std::filesystem;

void AssetsTest::SetUp() {
  server.Start();
  dataDir = std::make_unique<test_support::TempDir>("assets-data");
  test_support::TestRuntimeOptions options;
  options.dataDir = dataDir->path();
  rt = std::make_unique<test_support::TestRuntime>(options);
  // This needs the runtime to exist already, because it caches values of the engine's current
  // runtime.
  framework_test::ResetFrameworkState();
  Norvel::Exceptions::SetThrowExceptions(false);
  Norvel::Assets::RegisterAssetsTypes();
  // The host drains the main-thread queue each frame; without it PumpUntil would run frames that
  // deliver no callbacks.
  Norvel::Kovel::TesselHost::Ensure();
}

void AssetsTest::TearDown() {
  // The core goes first, while the runtime still exists, and the data folder goes last because the
  // runtime was given its path.
  Norvel::Core::ResetForTests();
  rt.reset();
  dataDir.reset();
}

Norvel::Assets::IAssetsService& AssetsTest::StartService(const std::string& configJson) {
  Norvel::Core::Config().LoadFromText(configJson, "test config");
  bool result = false;
  Norvel::Core::Initialize([&](bool ok) { result = ok; });
  // The callback writes to the local `result`, so the function has to wait here for initialisation
  // to end before it reads or leaves it.
  EXPECT_TRUE(PumpUntil([] { return Norvel::Core::IsInitialized(); }));
  EXPECT_TRUE(result);
  auto* service = Norvel::Core::GetService<Norvel::Assets::IAssetsService>();
  // The function returns a reference, so it cannot go on without a service; a gtest ASSERT would
  // not compile in a function that returns a value.
  if (!service) throw std::runtime_error("the assets service was not created");
  return *service;
}

bool AssetsTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // The limit is real time, not engine time, because transfers run on other threads and frames
  // alone do not move them along.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    rt->Frames(1);
    if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));  // let the transfer threads run
  }
  return true;
}

fs::path AssetsTest::persistent() const { return engine::Application::persistentDataPath(); }
fs::path AssetsTest::streamingAssets() const { return engine::Application::streamingAssetsPath(); }

fs::path AssetsTest::WriteCached(const std::string& relativePath, std::string_view content) const {
  const fs::path p = persistent() / relativePath;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

std::string AssetsTest::ReadCached(const std::string& relativePath) const {
  std::ifstream in(persistent() / relativePath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool AssetsTest::ExistsCached(const std::string& relativePath) const {
  std::error_code ec;
  return fs::exists(persistent() / relativePath, ec);
}

void AssetsTest::SetAccessedDaysAgo(const std::string& relativePath, double days) const {
  // A duration counted in units of 86400 s with a double accepts parts of a day, so 0.5 means
  // twelve hours.
  const auto when = std::chrono::system_clock::now() - std::chrono::duration<double, std::ratio<86400>>(days);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  timespec times[2];
  times[0].tv_sec = ns / 1000000000;
  times[0].tv_nsec = ns % 1000000000;
  times[1].tv_sec = 0;
  // Index 0 is the access time and index 1 the modification time, which UTIME_OMIT leaves as it
  // was.
  times[1].tv_nsec = UTIME_OMIT;
  ASSERT_EQ(::utimensat(AT_FDCWD, (persistent() / relativePath).c_str(), times, 0), 0) << relativePath;
}

namespace {
// The image writer may hand over its output in several pieces, so each one is appended to the
// string behind `context`.
void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}
}  // namespace

std::string MakePng(int w, int h, std::uint32_t rgba) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // Shifting takes red from the top byte whatever the machine's byte order: 0x102030ff gives
    // 0x10, 0x20, 0x30 and alpha 0xff.
    pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
    pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
    pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
    pixels[i + 3] = static_cast<std::uint8_t>(rgba);
  }
  std::string out;
  stbi_write_png_to_func(&AppendBytes, &out, w, h, 4, pixels.data(), w * 4);
  return out;
}

std::string MakeJpg(int w, int h) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 3, 128);
  std::string out;
  stbi_write_jpg_to_func(&AppendBytes, &out, w, h, 3, pixels.data(), 90);
  return out;
}

std::string MakeBundle(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  // The archive takes over the source and releases it on closing. This extra reference keeps the
  // buffer alive for reading afterwards, and zip_source_free drops it at the end.
  zip_source_keep(buffer);
  for (const auto& [name, bytes] : entries) {
    // The bytes are neither copied nor freed by the archive (last argument 0) and are read only on
    // closing, so `entries` must stay alive until then.
    zip_source_t* s = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    zip_file_add(archive, name.c_str(), s, ZIP_FL_OVERWRITE);
  }
  zip_close(archive);  // writes into `buffer`
  std::string out;
  zip_source_open(buffer);
  // The size is found by seeking to the end and asking for the position, then the source is
  // rewound for one read of everything.
  zip_source_seek(buffer, 0, SEEK_END);
  const auto size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  out.resize(static_cast<std::size_t>(size));
  zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  return out;
}

}  // namespace assets_test
