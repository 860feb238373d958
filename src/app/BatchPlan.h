// Batch play-testing, the parts that involve no process: which runs a batch makes (levels x policies x
// seeds), which of them a shard takes, how a run's output becomes its record, and the summary a designer
// reads (win rates with their 95 % Wilson interval, time to the result, causes of defeat, the best 5 %).
// Everything here is a pure function of its inputs, so the same batch gives the same records whatever
// the number of jobs or shards.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace app {

using Json = nlohmann::json;

// One run of a batch.
struct BatchRun {
  int index = 0;  // position in the whole batch's plan, the same in every shard
  int level = 1;  // 1-based
  std::string policy;
  int run = 0;  // 0-based, within its level and policy
  std::uint64_t seed = 0;
  std::string Id() const;  // "L1-driver_0.5-0007": names the run's folder
};

struct Shard {
  int index = 1;  // 1-based
  int count = 1;
};

// "" when the policy is known ("none", "scripts", "driver:SKILL" with SKILL in [0, 1]), else why not.
std::string CheckPolicy(const std::string& policy);
// "I/N" with 1 <= I <= N; "" when fine.
std::string ParseShard(const std::string& text, Shard& shard);

// Every run of the batch in a fixed order: level, then policy (as listed), then run; each seed is drawn
// from the batch seed and the run's level, policy and number only.
std::vector<BatchRun> PlanBatch(const std::vector<int>& levels, const std::vector<std::string>& policies,
                                int runsPerPolicy, std::uint64_t batchSeed);
// The shard's runs: the I-th of N contiguous, equal (within one) parts of the plan.
std::vector<BatchRun> ShardOf(const std::vector<BatchRun>& plan, Shard shard);

// Levels there are in the data folder: the first level, and each further level N that ships its input
// scripts (inputs/levelN-win.txt), counted while there is no gap.
int LevelsInData(const std::filesystem::path& dataDir);
// Arguments of `play` that choose the level: nothing for level 1 (the default), else --start-level N.
std::vector<std::string> LevelArguments(int level);
// The level's shipped input script of `kind` ("win" or "lose"): inputs/levelN-<kind>.txt, and for level 1
// the older inputs/<kind>.txt when that is missing. Empty when there is none.
std::filesystem::path ShippedScript(const std::filesystem::path& dataDir, int level, const std::string& kind);
// A copy of an input script's text with every event moved by up to `jitter` seconds, drawn from `seed`;
// times stay non-negative and in order (comments and blank lines are dropped).
std::string JitterScript(const std::string& text, std::uint64_t seed, double jitter);

// The "key=value" fields of the play summary line ("done: ..."); empty when there is none.
std::vector<std::pair<std::string, std::string>> SummaryFields(const std::string& stdoutText);

// Checks on the files a finished run leaves; each returns the broken checks as {"check", "what"} records.
Json ConsoleErrors(const std::filesystem::path& consoleLog);      // "console_error": an error line in the log
Json AnalyticsProblems(const std::filesystem::path& eventsFile);  // "analytics": a line that is not JSON

// The 95 % Wilson score interval of `wins` out of `n` (0, 0 .. 1 when n is 0).
struct Interval {
  double rate = 0, low = 0, high = 1;
};
Interval Wilson(int wins, int n);

// The summary per level and policy of the records (as "runs" of report.json holds them).
Json Summarize(const Json& runs);

}  // namespace app
