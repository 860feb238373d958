// The static front with the process's logger: every form writes the text as given, and the "logger" node
// of the framework configuration (with its later patches) decides what passes.
#include "FrameworkTestSupport.h"

#include "framework/core/ConfigTools.h"
#include "framework/core/Log.h"
#include "framework/core/Logger.h"

#include <gtest/gtest.h>

#include <span>

namespace Norvel::Assets {
// The two probes have the same body and differ only in their namespace. The logger takes the
// category from the calling code, so the namespace decides which rule applies.
struct FrontProbe {
  static void Write(const std::string& text) { Norvel::Log::Info(text); }
};
}  // namespace Norvel::Assets
namespace Norvel::Privacy {
struct FrontProbe {
  static void Write(const std::string& text) { Norvel::Log::Info(text); }
};
}  // namespace Norvel::Privacy

namespace {

using engine::LogLevel;

class LogFront : public framework_test::FrameworkTest {
 protected:
  // Reduces the console's lines to level and text, so that a test can compare the whole list at
  // once and also notices extra lines.
  std::vector<std::pair<LogLevel, std::string>> Lines() {
    std::vector<std::pair<LogLevel, std::string>> out;
    for (const auto& l : console().lines()) out.emplace_back(l.level, l.text);
    return out;
  }
  void TearDown() override {
    // Leave the shipped configuration for the next test.
    Norvel::ConfigTools::LoadConfig(true);
    FrameworkTest::TearDown();
  }
};

TEST_F(LogFront, EveryFormWritesTheTextAsGiven) {
  struct Named {
    const char* name;
  };
  const Named object{"o"};
  (void)object;
  // Drops whatever was logged while the fixture was set up, since the test compares the complete
  // list.
  console().Clear();
  Norvel::Log::Info("plain");
  Norvel::Log::Warning("with priority", 3);
  Norvel::Log::Error(std::string("with context"), Norvel::Log::LogContext(engine::Handle{}));
  // A literal 0 can also convert to a null pointer, so this makes sure that the call still picks
  // the form with a priority.
  Norvel::Log::Info("priority 0 literal", 0);
  Norvel::Log::InfoFormat("{0}-{1}", 1, 2);
  // Without arguments the text is not treated as a format, so the placeholders are written as they
  // stand.
  Norvel::Log::InfoFormat("{0}-{1}");
  // The leading 4u is the priority and not an argument; {0} is "a". F1 rounds 0.26 to 0.3.
  Norvel::Log::WarningFormat(4u, "{0} of {1} at {2:F1}", "a", std::string("b"), 0.26);
  const Norvel::Log::FormatArg many[] = {1, 2, 3, 4};
  Norvel::Log::ErrorFormat("{3}{2}{1}{0}", std::span<const Norvel::Log::FormatArg>(many));
  // Five values of different types in a row: a, True, -7, 8 and e join to "aTrue-78e".
  Norvel::Log::InfoFormat("{0}{1}{2}{3}{4}", 'a', true, -7, 8u, "e");
  Norvel::Log::Info([] { return std::string("built"); });
  const std::vector<std::pair<LogLevel, std::string>> expected = {
      {LogLevel::Info, "plain"},
      {LogLevel::Warning, "with priority"},
      {LogLevel::Error, "with context"},
      {LogLevel::Info, "priority 0 literal"},
      {LogLevel::Info, "1-2"},
      {LogLevel::Info, "{0}-{1}"},
      {LogLevel::Warning, "a of b at 0.3"},
      {LogLevel::Error, "4321"},
      {LogLevel::Info, "aTrue-78e"},
      {LogLevel::Info, "built"},
  };
  EXPECT_EQ(Lines(), expected);
}

TEST_F(LogFront, NodeAndItsPatchesDecideWhatPasses) {
  ASSERT_TRUE(Norvel::ConfigTools::ApplyPatch(
      R"({"logger": {"customCategories": [{"category": "Norvel", "logTypeFilter": 6},
                                          {"category": "Norvel.Assets", "logTypeFilter": 7}]}})",
      false));
  console().Clear();
  // Both rules match this category, and the longer name wins: "Norvel.Assets" lets info through
  // although "Norvel" does not. The privacy probe has only the "Norvel" rule and is dropped.
  Norvel::Assets::FrontProbe::Write("assets info");
  Norvel::Privacy::FrontProbe::Write("privacy info");
  Norvel::Log::Warning("warning");
  EXPECT_EQ(Lines(), (std::vector<std::pair<LogLevel, std::string>>{{LogLevel::Info, "assets info"},
                                                                    {LogLevel::Warning, "warning"}}));

  // Release mask without info: builders are not even called.
  ASSERT_TRUE(Norvel::ConfigTools::ApplyPatch(
      R"({"logger": {"releaseBuildFilterSettings": {"typeFilter": 6}}})", false));
  // Counts the calls of the builder. It must stay 0, as a message that will not be shown should
  // not cost the work of building it.
  int built = 0;
  console().Clear();
  Norvel::Log::Info([&] {
    ++built;
    return std::string("never");
  });
  Norvel::Log::InfoFormat("{0}", 1);
  // Shows that the output itself still works, so the missing lines above are due to the mask.
  Norvel::Log::Error("still");
  EXPECT_EQ(built, 0);
  EXPECT_EQ(Lines(), (std::vector<std::pair<LogLevel, std::string>>{{LogLevel::Error, "still"}}));
  EXPECT_FALSE(Norvel::Log::CanDisplayLog(Norvel::Log::Severity::Info));
  EXPECT_TRUE(Norvel::Log::CanDisplayLog(Norvel::Log::Severity::Warning));
}

TEST_F(LogFront, StandardOutputChosenByName) {
  ASSERT_TRUE(Norvel::ConfigTools::ApplyPatch(
      R"({"logger": {"releaseBuildFilterSettings": {"outputType": "Norvel.FilteredLogger.Output.ConsoleOutput"}}})",
      false));
  console().Clear();
  // Capturing has to start before the log call. The text must then appear on standard output with
  // a line end, and not on the engine's console as well.
  testing::internal::CaptureStdout();
  Norvel::Log::Info("to stdout");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout\n");
  EXPECT_TRUE(console().lines().empty());
}

}  // namespace

namespace {

// A call site's remembered decision holds only while nothing changes: another list, other rules or the
// automatic categories switched off make the same call site decide again.
TEST_F(LogFront, ASiteDecidesAgainWhenTheRulesChange) {
  using Norvel::FilteredLogger::Severity;
  using Norvel::FilteredLogger::Config::OutputConfig;
  auto& logger = Norvel::Log::Logger();
  // Takes out the entries from the configuration first, because any of them could write the line
  // and hide what the rules below decide.
  for (const auto& e : logger.Entries()) logger.RemoveConfig(*e.config);
  OutputConfig rules;
  rules.typeFilter = Norvel::FilteredLogger::kEverySeverity;
  rules.disableBuiltInOutput = true;  // the only entry: the built-in one would take everything
  rules.categories = {{"Norvel.Assets", Severity::Warning | Severity::Error}};
  logger.AddConfig(rules);
  logger.SetAutogenerateCategories(true);
  // Every call goes through the one log statement inside the probe, so all phases share the same
  // remembered decision. The result is 0 or 3; another number would mean that the repeats did not
  // follow the first decision.
  const auto written = [&](const char* text) {
    console().Clear();
    for (int i = 0; i < 3; ++i) Norvel::Assets::FrontProbe::Write(text);  // decided, then remembered
    return console().lines().size();
  };
  EXPECT_EQ(written("dropped"), 0u);

  // The entry is removed before its categories change and added again afterwards. The site had
  // remembered "dropped" and must now let all three lines pass.
  logger.RemoveConfig(rules);
  rules.categories = {{"Norvel.Assets", Severity::All}};
  logger.AddConfig(rules);
  EXPECT_EQ(written("passes now"), 3u);

  logger.RemoveConfig(rules);
  rules.categories = {{"Norvel.Assets", Severity::Warning}};
  logger.AddConfig(rules);
  EXPECT_EQ(written("dropped again"), 0u);
  // Without automatic categories the line has no category to match "Norvel.Assets", so info passes
  // although the rule still excludes it.
  logger.SetAutogenerateCategories(false);  // no categories: the rules do not apply
  EXPECT_EQ(written("no categories"), 3u);
  logger.SetAutogenerateCategories(true);
  EXPECT_EQ(written("rules again"), 0u);
  logger.RemoveConfig(rules);
}

}  // namespace
