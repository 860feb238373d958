// Fuzzes the settings store's reader with any bytes as settings.json: it loads what it can (or sets the
// file aside), and whatever it loaded saves and reads back unchanged.
#include "../FuzzFiles.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = [] {
    engine::Console::SetQuiet(true);
    engine::Console::SetFileEnabled(false);
    const auto dir = fuzz_files::Scratch() / "persistent";
    engine::Application::Configure(fuzz_files::Scratch() / "data", dir, fuzz_files::Scratch() / "cache");
    return dir;
  }();
  fuzz_files::Clear(folder);
  fuzz_files::Write(engine::Settings::FilePath(),
                    std::string_view(reinterpret_cast<const char*>(data), size));
  engine::Settings::Reload();
  // Keys the game uses, each in every type.
  for (const char* key : {"countStartLvl0", "QXSDK_FIRST_SESSION", "volume", "", "a"}) {
    (void)engine::Settings::GetInt(key, 1);
    (void)engine::Settings::GetFloat(key, 1.f);
    (void)engine::Settings::GetString(key, "x");
  }
  const std::string before = engine::Settings::GetString("a", "<none>");
  const int count = engine::Settings::GetInt("countStartLvl0", -1);
  engine::Settings::SetInt("fuzz_written", 7);
  if (!engine::Settings::Save()) __builtin_trap();
  engine::Settings::Reload();
  if (engine::Settings::GetInt("fuzz_written") != 7) __builtin_trap();
  if (engine::Settings::GetInt("countStartLvl0", -1) != count) __builtin_trap();
  // Strings with invalid UTF-8 are written replaced; valid ones come back as they were.
  const std::string after = engine::Settings::GetString("a", "<none>");
  if (after != before && after.find("\xEF\xBF\xBD") == std::string::npos) __builtin_trap();
  return 0;
}
