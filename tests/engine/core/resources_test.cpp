// Resources by path under the data folder, and the application's folders and URL opener.
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Resources.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Keeps the name as a bare pointer, so it must outlive the object; the callers pass literals.
  // The old value is copied into a string before the change, because setenv may invalidate what
  // getenv returned. A null value removes the variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Puts back the earlier value, or removes the variable if there was none. Objects in one scope
  // are destroyed in reverse, so two for the same variable unwind correctly: the later one
  // restores the earlier one's value, and that one restores the original.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("sandbash-resources-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    Write("data/Resources/Core/config.json", "{\"a\": 1}");
    Write("data/Resources/Both/x.json", "json");
    Write("data/Resources/Both/x.txt", "txt");
    // The length is given because the content has a zero byte in it; without it the string would
    // end after "Og".
    Write("data/Resources/Audio/Music/game.ogg", std::string("Og\0gS", 5));
    Write("data/Resources/Bom.txt", "\xEF\xBB\xBFtext");
    Write("data/Resources/Plain.unknown", "nope");
    // Lies inside the data folder but outside Resources, so a path that climbs out would find a
    // real file.
    Write("data/secret.txt", "outside");
    fs::create_directories(dir_ / "data/Resources/Folder.json");  // a folder is never a resource
    Console::SetQuiet(true);
    Console::SetFileEnabled(false);
    // Collects each message above or beside Info so that tests can count them. The sink captures
    // this, so TearDown must remove it before the fixture goes away.
    sink_ = Console::AddSink([this](LogLevel l, std::string_view m, Handle) {
      if (l != LogLevel::Info) warnings.push_back(std::string(m));
    });
    Application::Configure(dir_ / "data", dir_ / "persistent", dir_ / "cache", {});
  }
  void TearDown() override {
    // A test's opener may capture that test's local variables by reference, and those are already
    // gone at this point, so it is dropped first.
    Application::SetUrlOpener(nullptr);
    Application::Reset();
    Console::RemoveSink(sink_);
    Console::SetFileEnabled(true);
    Console::SetQuiet(false);
    fs::remove_all(dir_);
  }
  void Write(const std::string& rel, const std::string& content) {
    fs::create_directories((dir_ / rel).parent_path());
    // Binary mode keeps the bytes exactly as given. The temporary stream closes at the end of the
    // statement, so the file is complete when the method returns.
    std::ofstream(dir_ / rel, std::ios::binary) << content;
  }
  fs::path dir_;
  int sink_ = 0;
  std::vector<std::string> warnings;
};

TEST_F(ResourcesTest, PathsResolveWithTheKnownExtensions) {
  struct Case {
    const char* path;
    const char* file;  // below data/Resources; nullptr: no resource
  };
  const Case cases[] = {
      {"Core/config", "Core/config.json"},
      {"Core/config.json", "Core/config.json"},
      {"Both/x", "Both/x.json"},  // .json comes first
      {"Audio/Music/game", "Audio/Music/game.ogg"},
      {"Plain", nullptr},
      {"Folder", nullptr},
      {"Core/missing", nullptr},
      {"Core", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto p = Resources::ResolvePath(c.path);
    EXPECT_EQ(Resources::Exists(c.path), c.file != nullptr);
    if (c.file) {
      ASSERT_TRUE(p);
      EXPECT_EQ(*p, dir_ / "data/Resources" / c.file);
    } else {
      EXPECT_FALSE(p);
    }
  }
  // Looking up a resource that does not exist is silent, whereas a refused path must warn.
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ResourcesTest, PathsLeavingTheResourcesFolderAreRefused) {
  // The first two lead to data/secret.txt, which exists, so a failed load there cannot be put down
  // to a missing file. The single warning is what tells a refusal from a plain miss.
  for (const char* path : {"../secret", "Core/../../secret", "/etc/hostname", "", "Core\\config"}) {
    SCOPED_TRACE(path);
    warnings.clear();
    EXPECT_FALSE(Resources::LoadText(path));
    EXPECT_EQ(warnings.size(), 1u);
  }
}

TEST_F(ResourcesTest, LoadingTextAndBytes) {
  EXPECT_EQ(Resources::LoadText("Core/config"), "{\"a\": 1}");
  EXPECT_EQ(Resources::LoadText("Bom"), "text");  // the byte-order mark is dropped from text
  auto bytes = Resources::LoadBytes("Audio/Music/game");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{'O', 'g', 0, 'g', 'S'}));
  EXPECT_FALSE(Resources::LoadBytes("Core/missing"));
}

TEST_F(ResourcesTest, FoldersComeFromConfigurationThenEnvironment) {
  EXPECT_EQ(Application::dataPath(), dir_ / "data");
  EXPECT_EQ(Application::streamingAssetsPath(), dir_ / "data" / "StreamingAssets");
  EXPECT_EQ(Application::persistentDataPath(), dir_ / "persistent");
  EXPECT_EQ(Application::temporaryCachePath(), dir_ / "cache");

  // Empty paths hand the choice of folders over to the environment variables set below.
  Application::Configure({}, {}, {}, "com.example.game");
  // The temporary path lives until the end of this statement, which is enough because setenv
  // copies the text.
  ScopedEnv data("SANDBASH_DATA_DIR", (dir_ / "envdata").c_str());
  ScopedEnv xdgData("XDG_DATA_HOME", (dir_ / "xdg-data").c_str());
  // A relative path is not accepted for this variable, so the cache folder is expected under HOME
  // in .cache instead.
  ScopedEnv xdgCache("XDG_CACHE_HOME", "relative/is/ignored");
  ScopedEnv home("HOME", (dir_ / "home").c_str());
  EXPECT_EQ(Application::identifier(), "com.example.game");
  EXPECT_EQ(Application::dataPath(), dir_ / "envdata");
  EXPECT_EQ(Application::persistentDataPath(), dir_ / "xdg-data" / "com.example.game");
  EXPECT_EQ(Application::temporaryCachePath(), dir_ / "home" / ".cache" / "com.example.game");

  // Brings back the default identifier, but the variables set above still apply. With
  // XDG_DATA_HOME removed as well, the data folder falls back to .local/share under HOME.
  Application::Reset();
  EXPECT_EQ(Application::identifier(), "com.sandbash.rally");
  ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(Application::persistentDataPath(), dir_ / "home" / ".local/share" / "com.sandbash.rally");
}

TEST_F(ResourcesTest, LocaleOfTheUser) {
  struct Case {
    const char* lcAll;
    const char* lang;
    const char* language;
    const char* region;
  };
  // LC_ALL wins over LANG, and the encoding after the dot and the modifier after the at sign are
  // dropped. "C" and "1234" name no language, so both give "en" with no region.
  const Case cases[] = {
      {nullptr, "de_AT.UTF-8", "de", "AT"}, {"fr_CA", "de_AT.UTF-8", "fr", "CA"}, {nullptr, "C", "en", ""},
      {nullptr, "pt", "pt", ""},            {nullptr, "sr_RS@latin", "sr", "RS"}, {nullptr, "1234", "en", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    // LC_MESSAGES is removed so that a setting on the machine running the test cannot change the
    // result.
    ScopedEnv all("LC_ALL", c.lcAll), messages("LC_MESSAGES", nullptr), lang("LANG", c.lang);
    EXPECT_EQ(Application::systemLanguage(), c.language);
    EXPECT_EQ(Application::systemRegion(), c.region);
  }
}

TEST_F(ResourcesTest, OnlyWebAndStoreAddressesAreOpened) {
  std::vector<std::string> opened;
  Application::SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/privacy?lang=en", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"market://details?id=com.sandbash.rally", true},
      {"itms-apps://itunes.apple.com/app/id1", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"ftp://example.com", false},
      {"https://", false},
      {"https://example.com/\nsecond line", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    warnings.clear();
    EXPECT_EQ(Application::OpenURL(c.url), c.opens);
    EXPECT_EQ(warnings.size(), c.opens ? 0u : 1u);
  }
  // Equals the number of cases marked true, so no refused address reached the opener.
  EXPECT_EQ(opened.size(), 5u);
  EXPECT_EQ(opened[0], "https://example.com/privacy?lang=en");
}

TEST_F(ResourcesTest, TheDesktopOpenerGetsTheAddressAsOneArgument) {
  // A stand-in opener on PATH writes what it was given, one argument per line.
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  const fs::path record = dir_ / "opened.txt";
  {
    // The inner block closes the script before it is run; Linux refuses to execute a file that is
    // still open for writing.
    std::ofstream script(bin / "xdg-open");
    // The arguments go to a temporary file that is then renamed, so once the record exists it is
    // complete and the wait below cannot read half of it.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << ".tmp'; done\n"
           << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  ScopedEnv env("PATH", path.c_str());

  // Contains a space, a semicolon, quotes, an ampersand and a command substitution. Passed through
  // a shell, it would be split up and would create the file "pwned"; passed as a single argument,
  // it arrives unchanged as one line.
  const std::string url = "https://example.com/a b;touch '" + (dir_ / "pwned").string() + "'&x=$(id)";
  EXPECT_TRUE(Application::OpenURL(url));
  // The opener runs detached; wait for its record with a generous limit.
  for (int i = 0; i < 1000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(record));
  std::ifstream in(record);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  EXPECT_EQ(args, (std::vector<std::string>{url}));
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

}  // namespace
}  // namespace engine
