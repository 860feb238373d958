// Log calls from several threads while the logger's configurations change (run under ThreadSanitizer too).
#include "FrameworkTestSupport.h"

#include "framework/core/ConfigTools.h"
#include "framework/core/Log.h"
#include "framework/core/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using SourceLocation = Norvel::FilteredLogger::SourceLocation;

namespace Norvel::Assets {
// Gives the threads a call site in the category that the patches below switch on and off.
struct ConcurrencyProbe {
  static void Write(int i) { Norvel::Log::InfoFormat("line {0}", i); }
};
}  // namespace Norvel::Assets

namespace {

using framework_test::RecordingOutput;
using Norvel::FilteredLogger::Logger;
using Norvel::FilteredLogger::Severity;
using Norvel::FilteredLogger::Config::OutputConfig;

constexpr int kThreads = 4;
constexpr int kLines = 1500;

TEST(LoggerConcurrency, LinesFromThreadsWhileConfigurationsComeAndGo) {
  Logger logger;
  // The stable configuration stays in place for the whole run, while the toggled one is added and
  // removed under the running threads.
  OutputConfig stable, toggled;
  auto kept = RecordingOutput::Install("Tests.Concurrency.Stable");
  auto flapping = RecordingOutput::Install("Tests.Concurrency.Toggled");
  stable.outputProviderType = "Tests.Concurrency.Stable";
  stable.disableBuiltInOutput = true;
  toggled.outputProviderType = "Tests.Concurrency.Toggled";
  toggled.categories = {{"Norvel", Severity::Error}, {"Norvel.Assets", Severity::All, 1}};
  logger.AddConfig(stable);
  logger.SetAutogenerateCategories(true);

  // Lets the main thread wait until every writer is running, so that the changes overlap with the
  // log calls.
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      started.fetch_add(1);
      for (int i = 0; i < kLines; ++i) {
        // Handed over by address, so it has to exist until the log call has returned.
        const auto where = SourceLocation::current();
        // Alternates between plain text, a builder and a format. With 1500 lines, each thread uses
        // each form 500 times.
        switch (i % 3) {
          case 0:
            logger.Log("plain", 1, Severity::Info, {}, &where);
            break;
          case 1:
            logger.Log(Norvel::FilteredLogger::MessageBuilder([] { return std::string("built"); }), 1,
                       Severity::Warning);
            break;
          default: {
            Norvel::FilteredLogger::MessageArgs args;
            args.format = "{0}";
            args.arg1 = i;
            args.argsCount = 1;
            logger.LogFormat(args, 1, Severity::Error, {}, &where);
          }
        }
      }
    });
  }
  while (started.load() < kThreads) {
  }
  for (int k = 0; k < 200; ++k) {
    logger.AddConfig(toggled);
    logger.RemoveConfig(toggled);
  }
  for (auto& t : threads) t.join();
  // The stable output must have every line, 4 times 1500 or 6000, however often the list changed
  // meanwhile. What the toggled output receives depends on timing, so it only has an upper limit,
  // which would be broken if lines were written twice.
  EXPECT_EQ(kept->lines().size(), std::size_t(kThreads * kLines));
  EXPECT_LE(flapping->lines().size(), std::size_t(kThreads * kLines));
}

class LoggerConcurrencyFront : public framework_test::FrameworkTest {
 protected:
  void TearDown() override {
    Norvel::ConfigTools::LoadConfig(true);
    FrameworkTest::TearDown();
  }
};

TEST_F(LoggerConcurrencyFront, FrontFollowsPatchesWhileThreadsWrite) {
  std::atomic<bool> stop{false};
  std::atomic<int> writing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Each thread writes once before it reports as running, so the call site has already been
      // used when the first patch arrives.
      Norvel::Assets::ConcurrencyProbe::Write(-1);
      writing.fetch_add(1);
      for (int i = 0; !stop.load(); ++i) Norvel::Assets::ConcurrencyProbe::Write(i);
    });
  }
  while (writing.load() < kThreads) std::this_thread::yield();
  // Even rounds set a rule and odd rounds clear it. The last round is 39, which is odd, so the
  // loop ends without rules.
  for (int k = 0; k < 40; ++k) {
    Norvel::ConfigTools::ApplyPatch(
        k % 2 == 0 ? R"({"logger": {"customCategories": [{"category": "Norvel.Assets", "logTypeFilter": 6}]}})"
                   : R"({"logger": {"customCategories": []}})",
        false);
  }
  // The writers have to end before the console is cleared, or their remaining lines would mix with
  // the one checked at the end.
  stop.store(true);
  for (auto& t : threads) t.join();
  // The last patch cleared the rules: lines pass again.
  console().Clear();
  Norvel::Assets::ConcurrencyProbe::Write(7);
  EXPECT_TRUE(console().Contains("line 7"));
}

}  // namespace
