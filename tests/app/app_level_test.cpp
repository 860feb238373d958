// The shipped level played through the command line: the win and the loss scripts reach their results
// for their own reasons, the summary names them, a run starts at the level asked for, and a recorded run
// replays to the same end state.
#include "app/CommandLineRun.h"
#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

namespace {

using app_test::CommandRun;
using app_test::Field;

class ShippedLevel : public ::testing::Test {
 protected:
  ~ShippedLevel() override { app_test::ClearAppSeams(); }
  CommandRun Play(std::vector<std::string> args) {
    args.insert(args.begin(), {"play", "--level", "first", "--persistent-dir", (temp_ / "p").string()});
    return app_test::RunSandbash(std::move(args));
  }
  static std::string Script(const char* name) {
    return (test_support::TestRuntime::RepositoryDataDir() / "inputs" / name).string();
  }
  test_support::TempDir temp_{"sandbash-level"};
};

TEST_F(ShippedLevel, TheWinScriptWrecksBothBotsAndWins) {
  const CommandRun r = Play({"--seconds", "80", "--input", Script("level1-win.txt")});
  ASSERT_EQ(r.code, app::kExitOk) << r.err;
  const std::string done = r.Summary();
  EXPECT_EQ(Field(done, "result"), "Win") << done;
  EXPECT_EQ(Field(done, "sent"), "level_start,WIN,level_end");
  EXPECT_EQ(Field(done, "hp"), "Player:100,RedBot:0,GreenBot:0");
  EXPECT_GT(std::stod(Field(done, "result_at")), 20);
  EXPECT_GE(std::stoi(Field(done, "traps")), 5) << "bots, rocks and the cactus all went off";
  EXPECT_EQ(Field(done, "lap"), "2") << "counted at the lap line";
  // Result fields belong to the summary; the progress lines carry the running ones.
  for (const auto& line : r.Lines("t=")) {
    ASSERT_EQ(Field(line, "result"), "") << line;
    ASSERT_EQ(Field(line, "state"), "") << line;
    ASSERT_NE(Field(line, "hp"), "") << line;
  }
  EXPECT_EQ(Field(r.Lines("t=")[5], "area"), "Area_1_Both_Bots");
}

TEST_F(ShippedLevel, TheLoseScriptIsRammedThenCrushedByTheRocks) {
  const CommandRun r = Play({"--seconds", "80", "--input", Script("level1-lose.txt")});
  ASSERT_EQ(r.code, app::kExitOk) << r.err;
  const std::string done = r.Summary();
  EXPECT_EQ(Field(done, "result"), "DestroyedByObstacle") << done;
  EXPECT_EQ(Field(done, "sent"), "level_start,KILLED_BY_OBSTACLE,level_end");
  EXPECT_EQ(Field(done, "hp").rfind("Player:0,", 0), 0u) << done;
  EXPECT_EQ(Field(done, "lap"), "1");
}

TEST_F(ShippedLevel, StartLevelPicksTheLevelObjectAndRefusesOnesThereAreNot) {
  // Level 3's win: its own course (longer than level 1's 520 m) and eight areas.
  const CommandRun third = Play({"--seconds", "60", "--start-level", "3", "--input", Script("level3-win.txt")});
  ASSERT_EQ(third.code, app::kExitOk) << third.err;
  EXPECT_EQ(Field(third.Summary(), "result"), "Win") << third.Summary();
  EXPECT_GT(std::stod(Field(third.Summary(), "distance").substr(0, 5)), 700) << third.Summary();
  EXPECT_EQ(Field(third.Lines("t=")[10], "area"), "Area_1_Both_Bots");

  for (const char* bad : {"0", "4", "-1", "1.5", "two"}) {
    const CommandRun r = Play({"--seconds", "1", "--start-level", bad});
    EXPECT_EQ(r.code, app::kExitUsage) << bad << ": " << r.err;
    EXPECT_NE(r.err.find("start"), std::string::npos) << bad << ": " << r.err;
  }
  const CommandRun four = Play({"--seconds", "1", "--start-level", "4"});
  EXPECT_NE(four.err.find("has 3 levels"), std::string::npos) << four.err;
  EXPECT_EQ(four.Lines("t=").size(), 0u) << "nothing is played";
}

TEST_F(ShippedLevel, ARecordedRunPlaysBackToTheSameState) {
  const std::string recording = (temp_ / "recorded.txt").string();
  const CommandRun original = Play({"--seconds", "12", "--input", Script("level1-win.txt"), "--record", recording});
  ASSERT_EQ(original.code, app::kExitOk) << original.err;
  const CommandRun replay = Play({"--seconds", "12", "--input", recording});
  ASSERT_EQ(replay.code, app::kExitOk) << replay.err;
  const std::string state = Field(original.Summary(), "state");
  ASSERT_EQ(state.size(), 16u) << original.Summary();
  EXPECT_EQ(Field(replay.Summary(), "state"), state);
  EXPECT_EQ(replay.Lines("t="), original.Lines("t="));
  // The hash tells different runs apart: without the steering the bots meet the car.
  const CommandRun other = Play({"--seconds", "12", "--input", Script("level1-lose.txt")});
  EXPECT_NE(Field(other.Summary(), "state"), state);

  const CommandRun refused =
      Play({"--seconds", "1", "--record", (temp_ / "no" / "such" / "folder.txt").string()});
  EXPECT_EQ(refused.code, app::kExitUsage);
  EXPECT_NE(refused.err.find("cannot write the recording"), std::string::npos) << refused.err;
}

}  // namespace
