// Stand-in answers on the engine's clock: due after the asked delay of unscaled engine time, on the main
// thread, also when asked from another thread.
#include "support/TestRuntime.h"

#include "engine/core/Time.h"
#include "platform/standins/EngineClockAnswer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using platform::standins::AnswerAfterEngineSeconds;

TEST(EngineClockAnswer, AnswersAfterTheDelayOfUnscaledEngineTimeOnTheMainThread) {
  test_support::TestRuntime rt;  // 60 frames per engine second
  ASSERT_TRUE(platform::standins::AnswersOnEngineClock());
  std::vector<std::pair<std::string, std::int64_t>> answers;
  const std::thread::id main = std::this_thread::get_id();
  auto answer = [&](std::string name) {
    return [&, name] {
      EXPECT_EQ(std::this_thread::get_id(), main);
      answers.emplace_back(name, engine::Time::frameCount());
    };
  };
  engine::Time::SetTimeScale(0);  // a paused game does not hold a device's answer
  AnswerAfterEngineSeconds(0.5, answer("half"));
  AnswerAfterEngineSeconds(-1, answer("now"));
  std::thread([&] { AnswerAfterEngineSeconds(0.25, answer("from a thread")); }).join();
  EXPECT_TRUE(answers.empty());  // never inside the call
  rt.Frames(60);
  engine::Time::SetTimeScale(1);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].first, "now");
  EXPECT_EQ(answers[1].first, "from a thread");
  EXPECT_EQ(answers[2].first, "half");
  // Half a second is 30 frames; the thread's answer waits from the frame that took it up.
  EXPECT_NEAR(static_cast<double>(answers[2].second - answers[0].second), 30, 1);
  EXPECT_NEAR(static_cast<double>(answers[1].second - answers[0].second), 15, 1);
}

TEST(EngineClockAnswer, AFailingAnswerIsReportedAndOthersStillCome) {
  test_support::TestRuntime rt;
  bool second = false;
  AnswerAfterEngineSeconds(0.1, [] { throw std::runtime_error("listener gone"); });
  AnswerAfterEngineSeconds(0.1, [&] { second = true; });
  rt.Frames(10);
  EXPECT_TRUE(second);
  EXPECT_TRUE(rt.console.Contains("listener gone"));
}

}  // namespace
