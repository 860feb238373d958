// The analytics line: typed parameters through the Java bridge into the desktop plug-in's events file.
#include "GameTestScene.h"

#include "platform/android/AndroidJavaClass.h"
#include "platform/android/JavaClassRegistry.h"

#include <fstream>

namespace game_test {
namespace {

using platform::standins::AnalyticsStandIn;

// Follows an event from NativeAnalytics::LogEvent, or from a raw call on the Java class, to the
// events file that AnalyticsStandIn reads back. The tests need the plug-in registered and no
// events file present at the start, since several of them take a missing file as proof that
// nothing was written.
class Analytics : public GameTest {};

TEST_F(Analytics, ParametersKeepTheirTypesAndOrder) {
  // Each value is built with an exact C++ type, because the type name in the file follows from it:
  // int32_t gives "int" and int64_t gives "long". 5000000000 does not fit in 32 bits, so narrowing
  // would show.
  game::NativeAnalytics::LogEvent("typed", {{"s", std::string("x")},
                                            {"i", std::int32_t{3}},
                                            {"l", std::int64_t{5000000000}},
                                            {"f", 1.5f},
                                            {"d", 2.25},
                                            {"b", true}});
  game::NativeAnalytics::LogEvent("bare");
  const auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "typed");
  // The expected value is an array, so the comparison also fixes the order of the parameters.
  const nlohmann::json expected = nlohmann::json::parse(R"([
    {"key": "s", "type": "String", "value": "x"}, {"key": "i", "type": "int", "value": 3},
    {"key": "l", "type": "long", "value": 5000000000}, {"key": "f", "type": "float", "value": 1.5},
    {"key": "d", "type": "double", "value": 2.25}, {"key": "b", "type": "boolean", "value": true}])");
  EXPECT_EQ(events[0].parameters, expected);
  EXPECT_EQ(events[1].name, "bare");
  EXPECT_TRUE(events[1].parameters.empty());
  EXPECT_EQ(game::NativeAnalytics::SentCount(), 2);
  EXPECT_EQ(game::NativeAnalytics::LastEventName(), "bare");
  EXPECT_TRUE(rt().console.Contains("Analytics: {\"name\":\"bare\""));
}

TEST_F(Analytics, MalformedCallsAreRefusedAndWriteNothing) {
  platform::android::AndroidJavaClass plugin(AnalyticsStandIn::kClassName);
  struct Case {
    const char* name;
    platform::android::JavaResult result;
  };
  // The calls run while this array is being filled; the loop below only inspects the stored
  // results.
  const Case cases[] = {
      {"no arguments", plugin.TryCallStatic("logEvent")},
      {"empty name", plugin.TryCallStatic("logEvent", std::string())},
      {"parameters that are not a bundle", plugin.TryCallStatic("logEvent", std::string("e"), 42)},
      {"too many arguments", plugin.TryCallStatic("logEvent", std::string("e"), nullptr, nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.result.ok());
    EXPECT_EQ(c.result.errorKind(), platform::android::JavaErrorKind::BadArguments);
  }
  EXPECT_FALSE(std::filesystem::exists(AnalyticsStandIn::EventsFile()));
}

TEST_F(Analytics, WithoutThePlugInTheEventIsDroppedWithAnError) {
  AnalyticsStandIn::Unregister();
  game::NativeAnalytics::LogEvent("lost", {{"k", std::int32_t{1}}});
  game::NativeAnalytics::LogEvent("lost too");
  EXPECT_EQ(game::NativeAnalytics::SentCount(), 0);
  EXPECT_TRUE(rt().console.HasErrors());
  EXPECT_FALSE(std::filesystem::exists(AnalyticsStandIn::EventsFile()));
}

TEST_F(Analytics, ReadingBackSkipsLinesThatAreNotEvents) {
  game::NativeAnalytics::LogEvent("first");
  {
    std::ofstream out(AnalyticsStandIn::EventsFile(), std::ios::app);
    out << "not json\n"
        << R"({"parameters": []})"
        << "\n";
  }
  game::NativeAnalytics::LogEvent("second");
  std::string error;
  const auto events = AnalyticsStandIn::ReadEvents(AnalyticsStandIn::EventsFile(), error);
  // Bad lines are reported in the error text, yet the events around them are still returned.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].name, "second");
  EXPECT_NE(error.find(":2: not an event line"), std::string::npos) << error;
  EXPECT_NE(error.find(":3: not an event line"), std::string::npos) << error;
}

}  // namespace
}  // namespace game_test
