// Batch play-testing: the plan and its shards, the summary's figures, the checks on what a run leaves,
// the built-in driver's runs replayed from their recording, and whole batches of real sandbash processes
// (the same records whatever the jobs or shards; crashes and hangs reported with the command that
// replays them), and the report page drawn by a real browser.
#include "CommandLineRun.h"
#include "app/BatchDriver.h"
#include "app/BatchPlan.h"
#include "engine/input/InputScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

using app::Json;
using app_test::RunSandbash;
using test_support::TempDir;

// A file that cannot be opened gives an empty string and no error, so a missing file shows up in
// whatever the caller does with the text.
std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Json ReadReport(const std::filesystem::path& dir) { return Json::parse(Slurp(dir / "report.json")); }

// `command` in a shell; its output and exit status.
std::pair<int, std::string> Shell(const std::string& command) {
  // The redirection is appended to the text of the command, so in a compound command it would
  // cover the last part only. The callers here pass one program with its arguments.
  std::string output;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return {-1, ""};
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  // pclose gives a wait status, not an exit code. A child ended by a signal has no exit code and
  // comes back as -1, the same value as a pipe that could not be opened.
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class BatchTest : public ::testing::Test {
 protected:
  void TearDown() override { app_test::ClearAppSeams(); }

  // `sandbash batch` with the real player program; small and short runs.
  app_test::CommandRun Batch(const TempDir& out, std::vector<std::string> extra, bool html = false) {
    // The batch runs in this process, and the runs it starts use the program named by
    // --executable. A test that needs another player program has to call RunSandbash itself.
    std::vector<std::string> args = {"batch", "--executable", SANDBASH_EXECUTABLE, "--out",
                                     out.path().string()};
    // The short default is added only when the caller gives no length, so --seconds appears once
    // and tests of long or invalid lengths reach the parser unchanged.
    if (std::find(extra.begin(), extra.end(), "--seconds") == extra.end())
      args.insert(args.end(), {"--seconds", "20"});
    if (!html) args.push_back("--no-html");
    args.insert(args.end(), extra.begin(), extra.end());
    return RunSandbash(args);
  }
};

TEST(BatchPlanTest, ShardsSplitThePlanWithoutChangingAnyRun) {
  // Two levels, two policies and five runs of each make 2 x 2 x 5 = 20 planned runs; the last
  // argument, 7, is the seed of the batch.
  const auto plan = app::PlanBatch({1, 2}, {"none", "driver:0.5"}, 5, 7);
  ASSERT_EQ(plan.size(), 20u);
  std::set<std::uint64_t> seeds;
  for (const auto& r : plan) seeds.insert(r.seed);
  EXPECT_EQ(seeds.size(), plan.size()) << "every run has a seed of its own";
  // The counts cover the whole plan in one shard, even splits (4 and 20), uneven ones (20 runs in
  // 3 shards are 7, 7 and 6 in some order) and more shards than runs, where 25 shards leave five
  // empty.
  for (int n : {1, 3, 4, 7, 20, 25}) {
    std::vector<int> indices;
    std::size_t largest = 0, smallest = plan.size();
    for (int i = 1; i <= n; ++i) {
      const auto part = app::ShardOf(plan, {i, n});
      largest = std::max(largest, part.size());
      smallest = std::min(smallest, part.size());
      for (const auto& r : part) {
        // A run keeps its index in the whole plan when it is put in a shard. That index is what
        // lets results from separate shards be put back in order.
        EXPECT_EQ(r.seed, plan[static_cast<std::size_t>(r.index)].seed);
        indices.push_back(r.index);
      }
    }
    ASSERT_EQ(indices.size(), plan.size()) << n << " shards";
    // Joined in shard order, the indices must read 0 to 19. This proves more than that no run is
    // lost or doubled: each shard is a contiguous stretch of the plan.
    for (std::size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(indices[i], static_cast<int>(i));
    EXPECT_LE(largest - smallest, 1u) << n << " shards are equal within one run";
  }
  // A seed depends on the run only, not on what else the batch holds.
  const auto other = app::PlanBatch({2}, {"driver:0.5"}, 5, 7);
  // The plan goes by level, then policy, then run. Level 2 starts at 10 and its driver runs at 15,
  // so run 3 is plan[18]; in the smaller plan the same run is at 3 and must still draw the same
  // seed.
  EXPECT_EQ(other[3].seed, plan[18].seed);
  // Same level, policy and run number, but batch seed 8 in place of 7: the batch's seed has to
  // reach the seed of each run.
  EXPECT_NE(app::PlanBatch({1}, {"none"}, 1, 8)[0].seed, plan[0].seed);
}

TEST(BatchPlanTest, RefusesBadShardsAndPolicies) {
  app::Shard s;
  // ParseShard returns an error message, empty on success. Shards count from 1, so 0/4 and 5/4 are
  // both out of range, and text left over after the second number is refused too.
  for (const char* bad : {"", "0/4", "5/4", "1/0", "a/b", "2", "1/2/3", "-1/2"})
    EXPECT_FALSE(app::ParseShard(bad, s).empty()) << bad;
  EXPECT_TRUE(app::ParseShard("3/4", s).empty());
  EXPECT_EQ(s.index, 3);
  EXPECT_EQ(s.count, 4);
  // Both ends of the driver's range, 0 and 1, are valid. CheckPolicy answers like ParseShard, with
  // an empty string when there is nothing to complain of.
  for (const char* good : {"none", "scripts", "driver:0", "driver:1", "driver:0.25"})
    EXPECT_EQ(app::CheckPolicy(good), "") << good;
  for (const char* bad : {"driver", "driver:", "driver:1.5", "driver:-0.1", "driver:x", "bot"})
    EXPECT_NE(app::CheckPolicy(bad), "") << bad;
}

TEST(BatchPlanTest, LevelsAndTheirScriptsComeFromTheData) {
  TempDir data;
  EXPECT_EQ(app::LevelsInData(data.path()), 1) << "the first level is always there";
  EXPECT_TRUE(app::ShippedScript(data.path(), 1, "win").empty());
  data.Write("inputs/level1-win.txt", "0 joystick 1 0\n");
  data.Write("inputs/level2-win.txt", "0 joystick 1 0\n");
  data.Write("inputs/level4-win.txt", "0 joystick 1 0\n");
  // Level 4 has a script but level 3 has none, so the count stops at 2. A new level without its
  // win script would hide itself and the levels after it.
  EXPECT_EQ(app::LevelsInData(data.path()), 2) << "counted while there is no gap";
  EXPECT_EQ(app::ShippedScript(data.path(), 1, "win"), data / "inputs/level1-win.txt");
  EXPECT_EQ(app::ShippedScript(data.path(), 2, "win"), data / "inputs/level2-win.txt");
  EXPECT_TRUE(app::ShippedScript(data.path(), 2, "lose").empty());
  // The first level needs no option, so its commands stay short; later levels are chosen with
  // --start-level.
  EXPECT_TRUE(app::LevelArguments(1).empty());
  EXPECT_EQ(app::LevelArguments(3), (std::vector<std::string>{"--start-level", "3"}));
}

TEST(BatchPlanTest, JitterDelaysEventsInOrderAndRepeatably) {
  // Three events among a comment line, a blank line and a trailing comment. Two events share the
  // time 1.0, the case where separate delays could put the later line before the earlier one.
  const std::string script = "# comment\n0.0 joystick 1 0\n\n1.0 key Space down  # press\n1.0 key Space up\n";
  const std::string a = app::JitterScript(script, 42, 0.8);
  EXPECT_EQ(a, app::JitterScript(script, 42, 0.8));
  EXPECT_NE(a, app::JitterScript(script, 43, 0.8));
  std::istringstream lines(a);
  double last = 0;
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // stod throws on a line that does not start with a number, so this also checks that comment
    // and blank lines are gone from the jittered script.
    const double t = std::stod(line);
    EXPECT_GE(t, last);
    last = t;
  }
  EXPECT_EQ(count, 3);
  EXPECT_NE(a.find(" joystick 1 0\n"), std::string::npos);
  EXPECT_NE(a.find(" key Space up\n"), std::string::npos);
  // The engine's own parser must accept the result, since a jittered script is only of use if it
  // can be played as input.
  std::vector<std::string> errors;
  EXPECT_TRUE(engine::InputScript::Parse(a, "jittered", errors).has_value())
      << (errors.empty() ? "" : errors[0]);
}

TEST(BatchPlanTest, WilsonIntervals) {
  struct Case {
    int wins, n;
    double low, high;
  };
  // The figures are 95% intervals. For 0 of 10 the upper end is 1.96² / (10 + 1.96²) = 0.2775, and
  // 10 of 10 mirrors it. With no runs nothing is known, so the interval is the whole range from 0
  // to 1 and not a division by zero.
  for (const Case c : {Case{0, 10, 0.0, 0.2775}, Case{5, 10, 0.2366, 0.7634}, Case{10, 10, 0.7225, 1.0},
                       Case{1, 48, 0.0037, 0.1090}, Case{0, 0, 0.0, 1.0}}) {
    const app::Interval w = app::Wilson(c.wins, c.n);
    EXPECT_NEAR(w.low, c.low, 1e-4) << c.wins << "/" << c.n;
    EXPECT_NEAR(w.high, c.high, 1e-4) << c.wins << "/" << c.n;
  }
}

TEST(BatchPlanTest, SummaryPerLevelAndPolicyWithTheBestRuns) {
  Json runs = Json::array();
  // 20 driver runs: 4 wins (the fastest at 40 s), 16 defeats; 2 runs of "none" that never ended.
  for (int i = 0; i < 20; ++i)
    runs.push_back({{"level", 1},
                    {"policy", "driver:0.5"},
                    {"result", i < 4 ? "Win" : (i % 2 ? "DestroyedByCar" : "DestroyedByObstacle")},
                    {"result_at", i < 4 ? 50.0 - i * 3 : 20.0 + i},
                    {"player_hp", i < 4 ? 30 : 0},
                    {"checks", Json::array()}});
  // These runs have null for result and time, and each carries a failed check. The summary must
  // count them without reading a time from them.
  for (int i = 0; i < 2; ++i)
    runs.push_back({{"level", 1},
                    {"policy", "none"},
                    {"result", nullptr},
                    {"result_at", nullptr},
                    {"checks", Json::array({{{"check", "timeout"}, {"what", "x"}}})}});
  const Json s = app::Summarize(runs);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]["policy"], "driver:0.5");
  EXPECT_EQ(s[0]["wins"], 4);
  EXPECT_DOUBLE_EQ(s[0]["win_rate"].get<double>(), 0.2);
  // Runs 4 to 19 are the defeats, eight with an odd index and eight with an even one.
  EXPECT_EQ(s[0]["defeats"]["DestroyedByCar"], 8);
  EXPECT_EQ(s[0]["defeats"]["DestroyedByObstacle"], 8);
  EXPECT_EQ(s[0]["time_to_win"]["n"], 4);
  // The wins come at 50, 47, 44 and 41 s. With an even count the median is the mean of the middle
  // two, (44 + 47) / 2 = 45.5.
  EXPECT_DOUBLE_EQ(s[0]["time_to_win"]["median"].get<double>(), 45.5);
  // Five percent of 20 runs is one run. The defeats end at 24 to 39 s, before any win, so ranking
  // by time alone would pick a defeat: wins have to come first and time decides among them.
  const Json& best = s[0]["best_5_percent"];
  EXPECT_EQ(best["runs"], 1);
  EXPECT_EQ(best["wins"], 1);
  EXPECT_DOUBLE_EQ(best["time_to_result"]["median"].get<double>(), 41.0) << "the earliest win";
  EXPECT_EQ(s[1]["defeats"]["NoResult"], 2);
  // A run is broken when its list of checks is not empty, whatever its result.
  EXPECT_EQ(s[1]["broken_runs"], 2);
  EXPECT_TRUE(s[1]["time_to_result"].is_null());
}

TEST(BatchPlanTest, ChecksOnTheFilesARunLeaves) {
  TempDir d;
  d.Write("console.log",
          "2027-01-01T00:00:00.000Z Info: started\n2027-01-01T00:00:00.100Z Warning: slow\n"
          "2027-01-01T00:00:01.000Z Error: AR: no spawn point\nan Error: in a message\n");
  const Json console = app::ConsoleErrors(d / "console.log");
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0]["check"], "console_error");
  // The finding keeps the file name and the line number counted from 1, and drops the timestamp
  // and level.
  EXPECT_EQ(console[0]["what"], "console.log:3: AR: no spawn point");
  EXPECT_TRUE(app::ConsoleErrors(d / "missing.log").empty());

  d.Write("events.jsonl", "{\"name\":\"level_start\"}\n\n{\"name\":\"level_end\"\n[1,2]\n");
  const Json events = app::AnalyticsProblems(d / "events.jsonl");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["what"], "events.jsonl:3 is not a JSON object");
  EXPECT_EQ(events[1]["what"], "events.jsonl:4 is not a JSON object");

  const auto fields =
      app::SummaryFields("t=1.00 frame=30\ndone: frames=600 result=Win result_at=42.57 hp=Player:80\n");
  // Only the line starting with "done:" is read, which is why frame=30 from the progress line does
  // not appear. Fields keep their order, and a value such as Player:80 stays in one piece.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"result", "Win"}));
  EXPECT_TRUE(app::SummaryFields("t=1.00 frame=30\n").empty());
}

TEST_F(BatchTest, DriverRunsAreRepeatableAndReplayFromTheirRecording) {
  TempDir d;
  const auto play = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"play", "--headless",       "--seconds",
                                     "25",   "--persistent-dir", (d / "p").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = RunSandbash(args);
    // Several runs share one test, so the seams are cleared after each of them and not just in
    // TearDown.
    app_test::ClearAppSeams();
    EXPECT_EQ(r.code, 0) << r.err;
    return app_test::Field(r.Summary(), "state");
  };
  const std::string driven = play({"--driver", "0.5", "--seed", "11", "--record", (d / "rec.txt").string(),
                                   "--probe", (d / "probe.json").string()});
  ASSERT_FALSE(driven.empty());
  // The first run also recorded and probed, and this one does neither. Equal states therefore show
  // that recording and probing leave the simulation alone, as well as that the seed repeats it.
  EXPECT_EQ(play({"--driver", "0.5", "--seed", "11"}), driven);
  EXPECT_NE(play({"--driver", "0.5", "--seed", "12"}), driven) << "the seed draws the driver's unsteadiness";
  EXPECT_NE(play({}), driven) << "the driver steers";
  EXPECT_NE(Slurp(d / "rec.txt").find("joystick"), std::string::npos) << "it moves the on-screen stick";
  // Neither driver nor seed is given here: the recorded input alone has to bring the game to the
  // same final state.
  EXPECT_EQ(play({"--input", (d / "rec.txt").string()}), driven);

  const Json probe = Json::parse(Slurp(d / "probe.json"));
  EXPECT_GT(probe["course"].size(), 100u);
  EXPECT_GT(probe["course_length"].get<double>(), 400.0);
  EXPECT_TRUE(probe["checks"].empty()) << probe["checks"].dump();
  ASSERT_GT(probe["hp"].size(), 10u);
  // Each sample pairs a time with hit points, and the first is taken at time 0, before any damage.
  EXPECT_EQ(probe["hp"][0], Json::array({0.0, 100.0}));
  for (const char* bad : {"1.5", "-1", "x", ""})
    EXPECT_EQ(RunSandbash({"play", "--headless", "--seconds", "1", "--driver", bad}).code, 2) << bad;
  app_test::ClearAppSeams();
}

// The shipped level with the player's car and its spawn point put 6 m below the road: it falls through
// the ground, and the probe says so.
TEST_F(BatchTest, TheProbeFindsACarUnderTheRoad) {
  TempDir d;
  Json level =
      Json::parse(Slurp(std::filesystem::path(SANDBASH_SOURCE_DIR) / "data/levels/first.json"));
  int moved = 0;
  // A std::function, because the lambda calls itself. It walks all nested objects and arrays, so
  // the two entries are found wherever the level keeps them.
  std::function<void(Json&)> sink = [&](Json& j) {
    if (j.is_object()) {
      // Both names are moved together; a spawn point left on the road could put the car back
      // there.
      if (j.contains("name") && (j["name"] == "Player" || j["name"] == "PlayerSpawn")) {
        j["transform"]["position"] = Json::array({5, -6, 0});
        ++moved;
      }
      for (auto& [key, value] : j.items()) sink(value);
    } else if (j.is_array()) {
      for (Json& value : j) sink(value);
    }
  };
  sink(level);
  ASSERT_GE(moved, 2) << "every level's player and spawn point";
  const auto file = d.Write("under.json", level.dump());
  const auto r =
      RunSandbash({"play", "--headless", "--level", file.string(), "--seconds", "3", "--persistent-dir",
                   (d / "p").string(), "--probe", (d / "probe.json").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const Json probe = Json::parse(Slurp(d / "probe.json"));
  // Exactly one finding for three seconds under the road: the check reports the condition once and
  // not again for each sample.
  ASSERT_EQ(probe["checks"].size(), 1u) << probe["checks"].dump();
  EXPECT_EQ(probe["checks"][0]["check"], "under_road");
  EXPECT_EQ(probe["checks"][0]["what"], "Player under the road");
}

TEST_F(BatchTest, SameRecordsWhateverTheJobsOrShards) {
  const std::vector<std::string> batch = {"--levels", "1", "--runs", "2", "--policies",
                                          "none,scripts,driver:0.7", "--seed", "7"};
  TempDir one, four, shard1, shard2, merged;
  auto withJobs = [&](const TempDir& out, const char* jobs, std::vector<std::string> more = {}) {
    std::vector<std::string> args = batch;
    args.insert(args.end(), {"--jobs", jobs});
    args.insert(args.end(), more.begin(), more.end());
    const auto r = Batch(out, args);
    EXPECT_EQ(r.code, 0) << r.err;
  };
  withJobs(one, "1");
  withJobs(four, "4");
  withJobs(shard1, "2", {"--shard", "1/2"});
  withJobs(shard2, "2", {"--shard", "2/2"});
  // Whole records are compared, so nothing that varies between executions, such as wall-clock time
  // or the number of jobs, may be written into a run or the summary.
  const Json a = ReadReport(one.path()), b = ReadReport(four.path());
  ASSERT_EQ(a["runs"].size(), 6u);
  EXPECT_EQ(a["runs"], b["runs"]);
  EXPECT_EQ(a["summary"], b["summary"]);
  // Six runs make two shards of three, runs 0 to 2 and 3 to 5. The cut falls between the two
  // scripted runs, so the merge has to rebuild that policy's summary from both parts.
  EXPECT_EQ(ReadReport(shard1.path())["runs"].size(), 3u);

  // The shards are given in reverse order on purpose: merging must sort by run index and not rely
  // on the order of its arguments.
  const auto m = RunSandbash({"batch", "merge", shard2.path().string(), shard1.path().string(), "--out",
                              merged.path().string(), "--no-html"});
  ASSERT_EQ(m.code, 0) << m.err;
  const Json c = ReadReport(merged.path());
  EXPECT_EQ(c["runs"], a["runs"]);
  EXPECT_EQ(c["summary"], a["summary"]);
  EXPECT_EQ(c["courses"], a["courses"]);
  EXPECT_EQ(c["batch"], a["batch"]);

  // What the runs played: the scripts' win and loss, the level's course, sane records.
  for (const Json& r : a["runs"]) {
    EXPECT_TRUE(r["checks"].empty()) << r.dump();
    EXPECT_TRUE(r["state"].is_string());
    EXPECT_TRUE(r["hp"].contains("Player"));
  }
  // Runs 0 and 1 belong to "none", 2 and 3 to "scripts". Scripted runs alternate, the win first
  // and then the loss.
  EXPECT_EQ(a["runs"][2]["script"], "win");
  EXPECT_EQ(a["runs"][3]["script"], "lose");
  EXPECT_GT(a["courses"]["1"]["points"].size(), 100u);

  // Shards of another batch are not joined.
  TempDir other, refused;
  const auto r = Batch(other, {"--runs", "1", "--policies", "none", "--seed", "8"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto bad = RunSandbash({"batch", "merge", shard1.path().string(), other.path().string(), "--out",
                                refused.path().string(), "--no-html"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("another batch"), std::string::npos) << bad.err;
}

TEST_F(BatchTest, CrashesAndHangsAreFindingsWithTheirReplay) {
  // A player program that dies of a signal, and runs too long for their time-out.
  TempDir d, crashed, hung;
  const auto fake = d.Write("crashing-sandbash", "#!/bin/sh\nkill -SEGV $$\n");
  chmod(fake.c_str(), 0755);
  // Called directly because the Batch helper always names the real player program.
  auto r = RunSandbash({"batch", "--executable", fake.string(), "--levels", "1", "--runs", "2", "--policies", "none",
                        "--out", crashed.path().string(), "--no-html", "--jobs", "2"});
  // The batch succeeds although both of its runs crashed. Broken runs are recorded in the report,
  // and the exit code tells only whether the batch itself could do its work.
  ASSERT_EQ(r.code, 0) << r.err;
  Json report = ReadReport(crashed.path());
  ASSERT_EQ(report["runs"].size(), 2u);
  for (const Json& run : report["runs"]) {
    ASSERT_FALSE(run["checks"].empty());
    EXPECT_EQ(run["checks"][0]["check"], "crash");
    EXPECT_NE(run["checks"][0]["what"].get<std::string>().find("signal 11"), std::string::npos);
  }
  EXPECT_EQ(report["summary"][0]["broken_runs"], 2);

  // Long enough for a sanitizer build to start and drive a little before it is stopped.
  r = Batch(hung, {"--levels", "1", "--seconds", "100000", "--timeout", "2", "--runs", "1", "--policies",
                   "driver:0.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  report = ReadReport(hung.path());
  const Json& run = report["runs"][0];
  ASSERT_FALSE(run["checks"].empty());
  EXPECT_EQ(run["checks"][0]["check"], "timeout");
  const std::string replay = run["replay"];
  // The path is relative to the report's folder, and the colon of the policy becomes an underscore
  // in the run's id. The command replays the recording, so it needs no driver or seed.
  EXPECT_EQ(replay, "sandbash play --headless --seconds 100000 --input runs/L1-driver_0.5-0000/input.txt");
  // The recording kept for it plays in sandbash play.
  const auto kept = hung / "runs/L1-driver_0.5-0000/input.txt";
  std::vector<std::string> errors;
  // The player was stopped in the middle of its run, so the recording must be readable without the
  // program having ended normally.
  EXPECT_TRUE(engine::InputScript::Load(kept, errors).has_value())
      << (errors.empty() ? "missing" : errors[0]);
  EXPECT_NE(Slurp(kept).find("joystick"), std::string::npos);
}

TEST_F(BatchTest, RefusesBadArguments) {
  TempDir out;
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--policies", "driver:2"},
                                              {"--policies", "walk"},
                                              {"--shard", "3/2"},
                                              {"--levels", "9"},
                                              {"--levels", "x"},
                                              {"--seconds", "0"}}) {
    // Exit code 2 stands for arguments that are refused; the failed merges below give 1. Each
    // entry above must hold an option and its value, as the message prints both.
    const auto r = Batch(out, bad);
    EXPECT_EQ(r.code, 2) << bad[0] << " " << bad[1];
    EXPECT_NE(r.err.find("batch: "), std::string::npos) << r.err;
  }
  EXPECT_EQ(RunSandbash({"batch", "--runs", "1"}).code, 2) << "--out is required";
  EXPECT_EQ(RunSandbash({"batch", "merge", (out / "none").string(), "--out", (out / "m").string()}).code, 1);
  // A report whose run points outside its folder is refused before anything is copied or removed.
  out.Write(
      "evil/report.json",
      R"({"batch": {"planned_runs": 1}, "runs": [{"index": 0, "id": "../../victim", "checks": [{"check": "x"}]}]})");
  // Seen from evil/runs, the id ../../victim leads to this folder. The file's content shows
  // afterwards that the refused merge did not touch it.
  out.Write("victim/keep.txt", "kept");
  const auto evil =
      RunSandbash({"batch", "merge", (out / "evil").string(), "--out", (out / "m/a").string(), "--no-html"});
  EXPECT_EQ(evil.code, 1);
  EXPECT_NE(evil.err.find("bad id"), std::string::npos) << evil.err;
  EXPECT_EQ(out.Read("victim/keep.txt"), "kept");
}

// The report page in headless Chromium: every plot is drawn, and a blank plot is caught.
TEST_F(BatchTest, ReportPageDrawsEveryPlotInABrowser) {
  const std::string checker = std::string(SANDBASH_SOURCE_DIR) + "/scripts/check_report_page.py";
  TempDir out, fixture;
  const auto r = Batch(out, {"--runs", "3", "--policies", "none,driver:0.9", "--seed", "3"}, true);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string page = Slurp(out / "report.html");
  for (const char* id :
       {"plot-win-rate", "plot-time-to-result", "plot-wrecks-1", "plot-wrecks-2", "plot-wrecks-3", "plot-hp"})
    EXPECT_NE(page.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
  // The plots have to be in the page as it stands, with no script to draw them.
  EXPECT_EQ(page.find("<script"), std::string::npos) << "the page runs nothing and fetches nothing";

  const auto [code, output] =
      Shell("/usr/bin/python3 '" + checker + "' '" + (out / "report.html").string() + "'");
  // The checker exits with 77 when it cannot do its check here, which skips the rest of the test.
  // The assertions on the page's text have already run by then.
  if (code == 77) GTEST_SKIP() << output;
  EXPECT_EQ(code, 0) << output;
  // The count matches the six ids listed above, so a plot added to the page changes both places.
  EXPECT_NE(output.find("6 plots, 0 problems"), std::string::npos) << output;

  fixture.Write("blank.html",
                "<html><body>" + std::string(3, ' ') +
                    "<figure class=\"plot\" id=\"a\"><svg width=\"400\" height=\"300\"></svg></figure>"
                    "<figure class=\"plot\" id=\"b\"><svg width=\"400\" height=\"300\"></svg></figure>"
                    "<figure class=\"plot\" id=\"c\"><svg width=\"100\" height=\"50\"><rect width=\"100\" "
                    "height=\"50\"/></svg></figure>"
                    "</body></html>");
  // The checker itself is put to the test: a and b are large enough but empty, while c has a
  // drawing and fails by its size alone. Without this, a checker that accepts everything would go
  // unnoticed.
  const auto [blankCode, blank] =
      Shell("/usr/bin/python3 '" + checker + "' '" + (fixture / "blank.html").string() + "'");
  EXPECT_EQ(blankCode, 1) << blank;
  EXPECT_NE(blank.find("a: blank"), std::string::npos) << blank;
  EXPECT_NE(blank.find("c: 100x50 px, too small"), std::string::npos) << blank;
}

}  // namespace
