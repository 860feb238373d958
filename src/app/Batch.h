// `sandbash batch`: thousands of seeded headless runs of the levels, each in a process of its own, and a
// report a designer reads (report.json, report.html) in the output folder; `sandbash batch merge` joins
// the reports of shards run on several machines into the report of the whole batch.
//
//   sandbash batch --runs 48 --jobs 8 --seed 7 --out /tmp/b
//   sandbash batch --shard 2/4 --out /tmp/b2 && sandbash batch merge /tmp/b1 /tmp/b2 ... --out /tmp/b
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace app {

struct BatchArgs {
  std::string levels;  // "1,2,3"; empty: every level of the data
  int runs = 10;       // per level and policy
  std::string policies = "none,scripts,driver:0.2,driver:0.8";
  double seconds = 60;  // simulated seconds per run
  unsigned long long seed = 1;
  int jobs = 0;  // 0: the machine's cores
  std::string shard = "1/1";
  std::string out;
  double timeout = 0;  // wall seconds per run; 0: 30 + seconds / 10
  std::string dataDir;
  std::string executable;  // the sandbash that plays the runs; empty: this program
  bool noHtml = false;
  // merge
  std::vector<std::string> mergeDirs;
};

CLI::App* AddBatchCommand(CLI::App& cli, BatchArgs& args);
// Runs `batch` or `batch merge` when the command line chose them; returns the exit code.
int RunBatchCommand(CLI::App& batchCommand, const BatchArgs& args, std::ostream& out, std::ostream& err);

}  // namespace app
