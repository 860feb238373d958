// The filtered logger: masks, category rules and priorities, entries made from configurations, outputs.
#include "FrameworkTestSupport.h"

#include "engine/core/Console.h"
#include "framework/core/Log.h"
#include "framework/core/Logger.h"
#include "framework/core/LoggerConfigurator.h"

#include <gtest/gtest.h>

#include "framework/core/SourceLocation.h"

using SourceLocation = Norvel::FilteredLogger::SourceLocation;

namespace Norvel::Assets {
// The probes call SourceLocation::current() inside their own bodies, so function_name() yields the
// compiler's text for that member, namespace and type included. The tests hand these locations to
// the category parser and the filter as if a framework service had logged. The expected strings
// and rules below spell out these names, so renaming or moving a probe means changing them too.
struct AssetsServiceProbe {
  static SourceLocation Load() { return SourceLocation::current(); }
  static SourceLocation Save() { return SourceLocation::current(); }
  // current() is evaluated in the lambda's body, so the reported function is the closure's call
  // operator nested in FromLambda. The parser has to cut that part off and still end at
  // FromLambda.
  static SourceLocation FromLambda() {
    auto inner = [] { return SourceLocation::current(); };
    return inner();
  }
};
}  // namespace Norvel::Assets

namespace Norvel::Privacy {
struct ConsentServiceProbe {
  static SourceLocation Ask() { return SourceLocation::current(); }
};
}  // namespace Norvel::Privacy

namespace {

using framework_test::RecordingOutput;
using Norvel::FilteredLogger::CallCategories;
using Norvel::FilteredLogger::Logger;
using Norvel::FilteredLogger::Severity;
using Norvel::FilteredLogger::Config::CategoryConfig;
using Norvel::FilteredLogger::Config::OutputConfig;

// A mask with the Info bit left out. It serves both as an entry's own mask and as the mask of a
// single category rule.
constexpr Severity kNoInfo = Severity::Warning | Severity::Error;

// Call this before AddConfig, which settles the entry's output from the kind name. Disabling the
// built-in output keeps that entry out of the logger, so entry counts and recorded lines come from
// the test's own configurations.
std::shared_ptr<RecordingOutput> RecorderConfig(OutputConfig& config, const std::string& kind) {
  auto out = RecordingOutput::Install(kind);
  config.outputProviderType = kind;
  config.disableBuiltInOutput = true;
  return out;
}

// The expected lists are cumulative prefixes, outermost namespace first and full method name last;
// later tests rely on that order through front() and back().
TEST(LoggerCategories, FromCompilerFunctionNames) {
  struct Case {
    const char* functionName;
    std::vector<std::string> expected;
  };
  // The rows mix GCC and Clang spellings: "<lambda()>" and "{anonymous}" against "(anonymous
  // class)::operator()" and "(anonymous namespace)". Return types, template arguments, parameters
  // and trailing const must vanish. In the std::pair row the spaces inside the angle brackets must
  // not be taken for the end of the return type. An empty name gives an empty list.
  const Case cases[] = {
      {"void Norvel::Assets::AssetsService::Load(int)",
       {"Norvel", "Norvel.Assets", "Norvel.Assets.AssetsService", "Norvel.Assets.AssetsService.Load"}},
      {"static void Norvel::Privacy::ConsentService::Ask()",
       {"Norvel", "Norvel.Privacy", "Norvel.Privacy.ConsentService", "Norvel.Privacy.ConsentService.Ask"}},
      {"Norvel::Web::Request<T>::Request() [with T = int]",
       {"Norvel", "Norvel.Web", "Norvel.Web.Request", "Norvel.Web.Request.Request"}},
      {"std::vector<std::pair<int, int> > Norvel::A::B::List() const",
       {"Norvel", "Norvel.A", "Norvel.A.B", "Norvel.A.B.List"}},
      {"Norvel::A::B::Load()::<lambda()>", {"Norvel", "Norvel.A", "Norvel.A.B", "Norvel.A.B.Load"}},
      {"auto Norvel::A::B::Load()::(anonymous class)::operator()() const",
       {"Norvel", "Norvel.A", "Norvel.A.B", "Norvel.A.B.Load"}},
      {"const char *Norvel::A::Name()", {"Norvel", "Norvel.A", "Norvel.A.Name"}},
      {"void {anonymous}::Helper()", {"Helper"}},
      {"void (anonymous namespace)::Helper(int)", {"Helper"}},
      {"int main()", {"main"}},
      {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CallCategories::FromFunctionName(c.functionName), c.expected) << c.functionName;
}

TEST(LoggerCategories, FromRealCallSites) {
  // back() is the longest category, the method itself. It is undefined on an empty list, so this
  // helper needs a location with a non-empty function name.
  auto last = [](SourceLocation where) {
    return CallCategories::FromFunctionName(where.function_name()).back();
  };
  EXPECT_EQ(last(Norvel::Assets::AssetsServiceProbe::Load()), "Norvel.Assets.AssetsServiceProbe.Load");
  EXPECT_EQ(last(Norvel::Assets::AssetsServiceProbe::FromLambda()),
            "Norvel.Assets.AssetsServiceProbe.FromLambda");
  EXPECT_EQ(
      CallCategories::FromFunctionName(Norvel::Privacy::ConsentServiceProbe::Ask().function_name()).front(),
      "Norvel");
}

// Which calls pass one entry's filter.
TEST(LoggerFilter, MasksRulesAndPriorities) {
  using Probe = SourceLocation (*)();
  // Function pointers let a table row name its call site, while the location is still created
  // inside the probe and not in the table.
  const Probe assetsLoad = &Norvel::Assets::AssetsServiceProbe::Load;
  const Probe assetsSave = &Norvel::Assets::AssetsServiceProbe::Save;
  const Probe privacy = &Norvel::Privacy::ConsentServiceProbe::Ask;
  struct Case {
    const char* name;
    Severity mask;
    std::vector<CategoryConfig> rules;
    bool autogenerate;
    Probe from;
    Severity severity;
    std::uint32_t priority;
    bool passes;
  };
  // An Info call from the assets probe matches both rules, and the longer "Norvel.Assets" lets it
  // through although it is listed second. From the privacy probe only "Norvel" matches, and its
  // mask lacks Info.
  const std::vector<CategoryConfig> namespaceRules = {{"Norvel", kNoInfo}, {"Norvel.Assets", Severity::All}};
  // The third value is an inclusive minimum priority: a call with 4 is dropped, one with 5 passes.
  // A call from the privacy probe matches no rule, so even priority 0 passes.
  const std::vector<CategoryConfig> priorityRule = {{"Norvel.Assets.AssetsServiceProbe", Severity::All, 5}};
  // A rule may name a single method. Info from Load meets the longer rule and is dropped; Save
  // falls back to "Norvel" and passes.
  const std::vector<CategoryConfig> methodRule = {{"Norvel", Severity::All},
                                                  {"Norvel.Assets.AssetsServiceProbe.Load", kNoInfo}};
  // The entry's mask comes before the rules, and a rule cannot widen it: in "mask before rules"
  // Info stays dropped although the rule allows all severities. A rule with an empty mask drops
  // even errors. In the last row automatic categories are off, so the rules find nothing to match
  // and the Info call passes, where the same call was dropped in "shorter rule elsewhere".
  const Case cases[] = {
      {"mask drops info", kNoInfo, {}, true, assetsLoad, Severity::Info, 0, false},
      {"mask passes warning", kNoInfo, {}, true, assetsLoad, Severity::Warning, 0, true},
      {"mask passes error", kNoInfo, {}, true, assetsLoad, Severity::Error, 0, true},
      {"mask before rules",
       kNoInfo,
       {{"Norvel.Assets", Severity::All}},
       true,
       assetsLoad,
       Severity::Info,
       0,
       false},
      {"longer rule first", Severity::All, namespaceRules, true, assetsLoad, Severity::Info, 0, true},
      {"shorter rule elsewhere", Severity::All, namespaceRules, true, privacy, Severity::Info, 0, false},
      {"shorter rule passes warning", Severity::All, namespaceRules, true, privacy, Severity::Warning, 0,
       true},
      {"below minimum priority", Severity::All, priorityRule, true, assetsLoad, Severity::Info, 4, false},
      {"at minimum priority", Severity::All, priorityRule, true, assetsLoad, Severity::Info, 5, true},
      {"no matching rule", Severity::All, priorityRule, true, privacy, Severity::Info, 0, true},
      {"method rule", Severity::All, methodRule, true, assetsLoad, Severity::Info, 0, false},
      {"sibling method", Severity::All, methodRule, true, assetsSave, Severity::Info, 0, true},
      {"rule with empty mask",
       Severity::All,
       {{"Norvel", Severity::None}},
       true,
       privacy,
       Severity::Error,
       0,
       false},
      {"rules need automatic categories", Severity::All, namespaceRules, false, privacy, Severity::Info, 0,
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    Logger logger;
    OutputConfig config;
    // The counter gives each row its own output kind, so lines recorded for one row cannot be
    // counted in another.
    auto out = RecorderConfig(config, "Tests.Filter." + std::to_string(n++));
    config.typeFilter = c.mask;
    config.categories = c.rules;
    logger.AddConfig(config);
    logger.SetAutogenerateCategories(c.autogenerate);
    const SourceLocation where = c.from();
    // The location is passed by address, so it is kept in a local that lives through both this
    // call and the CanDisplayLog check.
    logger.Log("m", c.priority, c.severity, {}, &where);
    // Both paths are checked with the same arguments: what really reaches the output, and what
    // CanDisplayLog predicts. They must agree, or callers that ask first would get a wrong answer.
    EXPECT_EQ(out->lines().size(), c.passes ? 1u : 0u) << c.name;
    EXPECT_EQ(logger.CanDisplayLog(c.priority, c.severity, &where), c.passes) << c.name;
  }
}

TEST(LoggerEntries, NodeReplacesBuiltInOutputAndRemovingItBringsItBack) {
  Logger logger;
  // A new logger already holds one entry, the built-in output.
  ASSERT_EQ(logger.Entries().size(), 1u);
  EXPECT_EQ(logger.DefaultOutputConfiguration(), &logger.BuiltInOutputConfig());

  Norvel::FilteredLoggerConfigurator::LoggerConfiguratorConfigNode node;
  EXPECT_EQ(node.TypeFilter(), kNoInfo);  // a new node passes warnings and errors only
  logger.AddConfig(node);
  // Still one entry: the node disables the built-in output by default, so it takes that entry's
  // place. Entries point to the caller's configuration object, which is why identity is compared
  // by address.
  ASSERT_EQ(logger.Entries().size(), 1u);
  EXPECT_EQ(logger.Entries()[0].config, &node);
  EXPECT_EQ(logger.DefaultOutputConfiguration(), &node);
  EXPECT_FALSE(logger.CanDisplayLog(0, Severity::Info));
  EXPECT_TRUE(logger.CanDisplayLog(0, Severity::Warning));

  // A plain configuration beside it does not change the default entry.
  OutputConfig extra;
  auto out = RecordingOutput::Install("Tests.Entries.Extra");
  extra.outputProviderType = "Tests.Entries.Extra";
  logger.AddConfig(extra);
  // The new entry makes two and not three, because the node is still loaded and keeps the built-in
  // one out.
  EXPECT_EQ(logger.Entries().size(), 2u);
  EXPECT_EQ(logger.DefaultOutputConfiguration(), &node);
  // This overload asks about one configuration alone: extra lets Info through although the node
  // beside it does not.
  EXPECT_TRUE(logger.CanDisplayLog(extra, 0, Severity::Info));

  logger.RemoveConfig(node);
  auto entries = logger.Entries();
  // With the node gone nothing disables the built-in output any more, so it returns behind extra.
  // It is the default again from the second position, so the default does not simply follow the
  // order of entries.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].config, &extra);
  EXPECT_EQ(entries[1].config, &logger.BuiltInOutputConfig());
  EXPECT_EQ(logger.DefaultOutputConfiguration(), &logger.BuiltInOutputConfig());
  // Not loaded any more: every call would pass it.
  EXPECT_TRUE(logger.CanDisplayLog(node, 0, Severity::Info));
}

// Both configurations disable the built-in output. Removing one must not bring it back while the
// other is loaded, so the logger has to look at what remains and not just undo the removed entry's
// effect.
TEST(LoggerEntries, BuiltInStaysOutWhileAnotherConfigDisablesIt) {
  Logger logger;
  OutputConfig a, b;
  RecorderConfig(a, "Tests.Disable.A");
  RecorderConfig(b, "Tests.Disable.B");
  logger.AddConfig(a);
  logger.AddConfig(b);
  logger.RemoveConfig(a);
  ASSERT_EQ(logger.Entries().size(), 1u);
  EXPECT_EQ(logger.Entries()[0].config, &b);
  EXPECT_EQ(logger.DefaultOutputConfiguration(), &b);
}

TEST(LoggerEntries, LoadingTwiceWarnsAndChangesNothing) {
  Logger logger;
  OutputConfig config;
  auto out = RecorderConfig(config, "Tests.Twice");
  logger.AddConfig(config);
  logger.AddConfig(config);
  EXPECT_EQ(logger.Entries().size(), 1u);
  // The warning goes through the logger itself, so it arrives in the recorder that the first
  // AddConfig connected.
  ASSERT_EQ(out->lines().size(), 1u);
  EXPECT_EQ(out->lines()[0].text, "You are trying to load already loaded config.");
  EXPECT_EQ(out->lines()[0].severity, Severity::Warning);
}

TEST(LoggerEntries, DuplicateRulesAreWarnedAboutAndTheFirstKept) {
  test_support::ConsoleCapture console;
  Logger logger;
  OutputConfig config;
  auto out = RecordingOutput::Install("Tests.Duplicates");
  config.outputProviderType = "Tests.Duplicates";
  // Duplicates are found by category name even when their masks differ. The first "Norvel.Assets"
  // lacks Info and the later one allows it, which lets the test tell which of them was kept.
  config.categories = {{"Norvel.Assets", kNoInfo}, {"Norvel"}, {"Norvel.Assets", Severity::All}, {"Norvel"}};
  logger.AddConfig(config);
  // The built-in output is not disabled here, so the logger holds two entries and the one just
  // added is the last.
  const auto entry = logger.Entries().back();
  ASSERT_EQ(entry.sortedCategories.size(), 2u);
  EXPECT_EQ(entry.sortedCategories[0].category, "Norvel.Assets");
  EXPECT_EQ(entry.sortedCategories[0].logTypeFilter, kNoInfo);
  EXPECT_EQ(entry.sortedCategories[1].category, "Norvel");
  const auto where = Norvel::Assets::AssetsServiceProbe::Load();
  logger.SetAutogenerateCategories(true);
  // Load matches "Norvel.Assets", whose kept mask has no Info bit. Had the later duplicate won,
  // this line would have been recorded.
  logger.Log("dropped", 0, Severity::Info, {}, &where);
  EXPECT_TRUE(out->lines().empty());
}

TEST(LoggerEntries, DuplicateWarningText) {
  test_support::ConsoleCapture console;
  Logger logger;
  OutputConfig config;
  config.categories = {{"Norvel.Assets"}, {"Norvel"}, {"Norvel.Assets"}, {"Norvel"}};
  logger.AddConfig(config);
  // Each duplicated category is named once, on its own line, after the configuration's type name.
  const std::string expected =
      "Output config 'Norvel.FilteredLogger.Config.OutputConfig' contains duplicate categories:\n"
      "Norvel.Assets\nNorvel\n"
      "First found category will be used and duplicates will be removed. Remove duplicates from config to "
      "get rid "
      "of this warning.";
  // Both duplicated names share one message, so the capture holds a single line whose text
  // contains line breaks.
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_EQ(console.lines()[0].level, engine::LogLevel::Warning);
  EXPECT_EQ(console.lines()[0].text, expected);
}

TEST(LoggerEntries, OutputsOfOneKindAreShared) {
  Logger logger;
  OutputConfig a, b;
  RecorderConfig(a, "Tests.Shared");
  // Only the kind name is set, since a second RecorderConfig would install another recorder under
  // it. The built-in entry stays out all the same, because a disables it; hence two entries below.
  b.outputProviderType = "Tests.Shared";
  logger.AddConfig(a);
  logger.AddConfig(b);
  auto entries = logger.Entries();
  ASSERT_EQ(entries.size(), 2u);
  // The pointers are equal, so both entries write to one output object.
  EXPECT_EQ(entries[0].output, entries[1].output);
}

TEST(LoggerEntries, UnknownOutputKindFallsBackToTheConsoleWithAWarning) {
  test_support::ConsoleCapture console;
  Logger logger;
  OutputConfig config;
  config.outputProviderType = "No.Such.Output";
  logger.AddConfig(config);
  // An unknown kind does not reject the configuration. The entry is still added, and it stores the
  // name of the kind really used, not the one asked for.
  EXPECT_EQ(logger.Entries().back().outputProviderType, "Norvel.FilteredLogger.Output.KovelOutput");
  EXPECT_TRUE(console.Contains("Logger output type 'No.Such.Output'"));
}

// Resolve turns a known name into the current full one, so the older name without the leading
// namespace still works. An unknown name gives an empty string, which callers can test for.
TEST(LoggerOutputs, KindsFoundByNameIncludingTheOldConsoleName) {
  using Norvel::FilteredLogger::Output::OutputKinds;
  EXPECT_EQ(OutputKinds::Resolve("Norvel.FilteredLogger.Output.KovelOutput"),
            "Norvel.FilteredLogger.Output.KovelOutput");
  EXPECT_EQ(OutputKinds::Resolve("FilteredLogger.Output.KovelOutput"),
            "Norvel.FilteredLogger.Output.KovelOutput");
  EXPECT_EQ(OutputKinds::Resolve("Norvel.FilteredLogger.Output.ConsoleOutput"),
            "Norvel.FilteredLogger.Output.ConsoleOutput");
  EXPECT_EQ(OutputKinds::Resolve("Nope"), "");
  // Create accepts the older name as well; the cast proves the concrete type behind the returned
  // pointer.
  EXPECT_NE(dynamic_cast<Norvel::FilteredLogger::Output::KovelOutput*>(
                OutputKinds::Create("FilteredLogger.Output.KovelOutput").get()),
            nullptr);
}

// Five messages go in and three lines come out: a message whose severity combines two flags, or
// has none, is not written.
TEST(LoggerOutputs, EngineConsoleBySeverityWithContext) {
  struct Line {
    engine::LogLevel level;
    std::string text;
    engine::Handle context;
  };
  std::vector<Line> lines;
  // Quiet mode belongs to the whole console, so the old value is kept and put back for later
  // tests.
  const bool quiet = engine::Console::IsQuiet();
  engine::Console::SetQuiet(true);
  // The sink holds a reference to the local vector. It is removed before the first ASSERT, because
  // a failed ASSERT returns at once and would leave the console calling into a vector that no
  // longer exists.
  int key = engine::Console::AddSink([&](engine::LogLevel l, std::string_view m, engine::Handle h) {
    lines.push_back({l, std::string(m), h});
  });
  Norvel::FilteredLogger::Output::KovelOutput out;
  const engine::Handle someObject{7, 3};
  out.Log("e", 0, Severity::Error);
  out.Log("w", 0, Severity::Warning, someObject);
  out.Log("i", 9, Severity::Info);
  out.Log("both", 0, Severity::Info | Severity::Warning);
  out.Log("none", 0, Severity::None);
  engine::Console::RemoveSink(key);
  engine::Console::SetQuiet(quiet);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
  EXPECT_EQ(lines[0].text, "e");
  EXPECT_EQ(lines[1].level, engine::LogLevel::Warning);
  EXPECT_EQ(lines[1].context, someObject);
  EXPECT_EQ(lines[2].level, engine::LogLevel::Info);
  EXPECT_EQ(lines[2].text, "i");
}

// Standard output gets the bare text and a line break: severity and context leave no trace, and a
// message with no severity is skipped.
TEST(LoggerOutputs, StandardOutputOneLinePerMessage) {
  Norvel::FilteredLogger::Output::ConsoleOutput out;
  testing::internal::CaptureStdout();
  out.Log("first", 0, Severity::Info);
  out.Log("second", 0, Severity::Error, engine::Handle{1, 1});
  out.Log("skipped", 0, Severity::None);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "first\nsecond\n");
}

// No configuration is loaded, so this shows the built-in entry alone: it accepts Info and forwards
// it to the engine console.
TEST(LoggerCalls, BuiltInEntryWritesTheTextUnchangedAsAnOrdinaryLine) {
  test_support::ConsoleCapture console;
  Logger logger;
  logger.Log("x", 0, Severity::Info);
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_EQ(console.lines()[0].level, engine::LogLevel::Info);
  EXPECT_EQ(console.lines()[0].text, "x");
}

TEST(LoggerCalls, BuildersRunOncePerAcceptingOutputOnly) {
  Logger logger;
  OutputConfig a, b, rejecting;
  auto outA = RecorderConfig(a, "Tests.Builder.A");
  auto outB = RecorderConfig(b, "Tests.Builder.B");
  RecorderConfig(rejecting, "Tests.Builder.C");
  rejecting.typeFilter = Severity::Error;
  logger.AddConfig(a);
  logger.AddConfig(b);
  logger.AddConfig(rejecting);
  int built = 0;
  // The counter shows when the text is built. A and B accept Info and C takes errors only, so one
  // Log call runs the builder twice, not three times and not once for a shared text.
  auto builder = [&] {
    ++built;
    return std::string("built");
  };
  logger.Log(Norvel::FilteredLogger::MessageBuilder(builder), 0, Severity::Info);
  EXPECT_EQ(built, 2);
  EXPECT_EQ(outA->texts(), std::vector<std::string>{"built"});
  EXPECT_EQ(outB->texts(), std::vector<std::string>{"built"});

  built = 0;
  Logger quiet;
  OutputConfig errorsOnly;
  // RecorderConfig also disables the built-in output here. Otherwise that entry would accept the
  // Info call and run the builder, and the count below would not be zero.
  RecorderConfig(errorsOnly, "Tests.Builder.D");
  errorsOnly.typeFilter = Severity::Error;
  quiet.AddConfig(errorsOnly);
  quiet.Log(Norvel::FilteredLogger::MessageBuilder(builder), 0, Severity::Info);
  EXPECT_EQ(built, 0);
}

TEST(LoggerCalls, FormattedLinesWithAndWithoutArguments) {
  Logger logger;
  OutputConfig config;
  auto out = RecorderConfig(config, "Tests.Format");
  logger.AddConfig(config);
  Norvel::FilteredLogger::MessageArgs two;
  two.format = "{0}-{1}";
  two.arg1 = 1;
  two.arg2 = 2;
  // The count decides whether the format is expanded. The second call leaves it at its default,
  // and the braces come out unchanged, so plain text containing "{0}" survives.
  two.argsCount = 2;
  logger.LogFormat(two, 0, Severity::Info);
  Norvel::FilteredLogger::MessageArgs none;
  none.format = "{0}-{1}";
  logger.LogFormat(none, 0, Severity::Info);
  EXPECT_EQ(out->texts(), (std::vector<std::string>{"1-2", "{0}-{1}"}));
}

TEST(LoggerConfiguratorNode, CategoriesAndOldOutputName) {
  Norvel::FilteredLoggerConfigurator::LoggerConfiguratorConfigNode node;
  node.predefinedCategories.categories = {{"Norvel.Core"}};
  node.customCategories = {{"Norvel.Assets"}};
  // "Tarvik" comes back without its group's name: groups only bundle rules and add no prefix.
  node.groupedCategories = {{.name = "Ads", .categories = {{"Tarvik"}}},
                            {.name = "More", .categories = {{"Norvel.Web"}}}};
  std::vector<std::string> names;
  for (const auto& c : *node.Categories()) names.push_back(c.category);
  // The order is predefined, custom, then the groups as listed.
  EXPECT_EQ(names, (std::vector<std::string>{"Norvel.Core", "Norvel.Assets", "Tarvik", "Norvel.Web"}));
  EXPECT_TRUE(node.DisableBuiltInOutput());

  node.devBuildFilterSettings.outputType = "FilteredLogger.Output.KovelOutput";
  // Validate reports whether it changed something, not whether the node is valid. The first call
  // rewrites the older output name and returns true; the second finds nothing left to rewrite and
  // returns false.
  EXPECT_TRUE(node.Validate());
  EXPECT_EQ(node.devBuildFilterSettings.outputType, "Norvel.FilteredLogger.Output.KovelOutput");
  EXPECT_FALSE(node.Validate());
}

TEST(LoggerCategoryConfig, SeverityFilterFromFlags) {
  // The flags stand for info, warning and error in that order, and the array overload below reads
  // its elements the same way.
  EXPECT_EQ(CategoryConfig::EvaluateSeverityFilter(true, false, true), Severity::Info | Severity::Error);
  const bool states[] = {false, true, false};
  EXPECT_EQ(CategoryConfig::EvaluateSeverityFilter(states), Severity::Warning);
  EXPECT_EQ(CategoryConfig::EvaluateSeverityFilter(false, false, false), Severity::None);
}

}  // namespace
