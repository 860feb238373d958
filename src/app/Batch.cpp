/*
 * Plays game levels in many headless child processes and joins what they leave behind into one
 * report. RunBatch turns the options into a list of prepared commands, keeps a limited number of
 * processes alive with Launch and non-blocking waits, and passes each ended one through
 * MakeRecord, Tidy and Progress. The run folders under the output folder are the only channel back
 * from a child: its stdout, probe file and logs are read there. RunMerge instead reads finished
 * reports of shards and joins their records by index. Both end in WriteReport, which adds the
 * summary and calls a Python script for the page.
 */
#include "app/Batch.h"

#include "app/BatchPlan.h"
#include "app/CommandLine.h"
#include "app/DataFolders.h"
#include "app/HeadlessPlay.h"
#include "app/Messages.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable; RunEnvironment walks it up to its null
// entry.
extern char** environ;

namespace app {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kReportJson = "report.json";
constexpr const char* kReportHtml = "report.html";
constexpr const char* kReportScript = "batch_report.py";
constexpr double kStopGrace = 5;       // s a run has to stop after its time-out before it is killed
constexpr double kScriptJitter = 0.8;  // s: the latest a scripted event is played after its time

// A file that is missing or cannot be opened reads as empty text. MakeRecord relies on this: a run
// that died early simply has no summary fields and no parsable probe.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Empty parts are dropped, so "1,,2," gives "1" and "2", and an empty text gives no parts at all.
// RunBatch uses the latter to notice that no policy was named.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// The format must hold exactly one conversion for a double. A result longer than 63 characters is
// cut, not overrun.
std::string Format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Gives an empty text when the link cannot be read; RunBatch then refuses to start.
std::string ThisExecutable() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

// A number from the summary line ("421.8m" -> 421.8); empty when it is none.
std::optional<double> SummaryNumber(const std::string& text) {
  // strtod stops at the first character that is not part of the number, so a unit behind it does
  // no harm. An end pointer still at the start means that no number was read.
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return std::nullopt;
  return v;
}

// What a run needs besides its plan entry: its folder and the command that plays it.
struct Prepared {
  // The plan entry: level, policy, run number and seed, which also give the run's id and so its
  // folder.
  BatchRun run;
  fs::path dir;
  std::vector<std::string> argv;
  std::vector<std::string>
      replay;          // the command that plays the recorded input again (paths in the report folder)
  std::string script;  // "win" / "lose" for the scripts policy
  double timeout = 0;  // wall seconds
};

// What is known of a run once its process is gone. The status is the raw value from waitpid and
// means nothing when startError is set, so MakeRecord tests startError first.
struct Finished {
  int status = 0;
  // Set as soon as the run was asked to stop, even if it then ended by itself with exit code 0.
  bool timedOut = false;
  double wall = 0;
  std::string startError;  // the run's process could not be made
};

// Reports progress as records come in, in the order the runs finish. On a terminal it redraws one
// line; otherwise it writes a line per run, which suits a log file.
class Progress {
 public:
  // The terminal test looks at the process's own stderr, whatever stream is passed in.
  Progress(std::ostream& err, std::size_t total)
      : err_(err), total_(total), tty_(isatty(STDERR_FILENO) != 0) {}

  void Done(const Json& record, double elapsed) {
    ++done_;
    if (!record["checks"].empty()) ++failed_;
    // Assumes the remaining runs finish at the average pace so far, parallel jobs included: 4 of
    // 20 runs done after 10 s gives 10 / 4 * 16 = 40 s left.
    const double left =
        done_ ? elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_) : 0;
    if (tty_) {
      constexpr int kWidth = 30;
      // With 4 of 20 runs done this fills 30 * 4 / 20 = 6 of the 30 cells. An empty batch would
      // count as full, which avoids a division by zero.
      const int filled = total_ ? static_cast<int>(kWidth * done_ / total_) : kWidth;
      // The carriage return overwrites the previous state of the line, and the spaces at the end
      // cover leftovers when the new text is a little shorter.
      err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
           << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << done_ << "/" << total_
           << " runs, " << failed_ << " failed, " << Format("%.0f", left) << " s left   " << std::flush;
      if (done_ == total_) err_ << "\n";
    } else {
      err_ << "batch: " << done_ << "/" << total_ << " " << record["id"].get<std::string>()
           << " result=" << (record["result"].is_string() ? record["result"].get<std::string>() : "-")
           << (record["checks"].empty() ? "" : " BROKEN") << " failed=" << failed_
           << " left=" << Format("%.0f", left) << "s\n";
    }
  }

 private:
  std::ostream& err_;
  std::size_t total_;
  bool tty_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
};

// The runs' environment: this one's, with the silent sound backend unless one is chosen.
std::vector<std::string> RunEnvironment() {
  std::vector<std::string> env;
  bool sound = false;
  for (char** e = environ; e && *e; ++e) {
    env.emplace_back(*e);
    // rfind with position 0 can match only at the start, so this is a prefix test. A variable that
    // merely contains the name further on does not count.
    sound = sound || env.back().rfind("ALSOFT_DRIVERS=", 0) == 0;
  }
  if (!sound) env.emplace_back("ALSOFT_DRIVERS=null");
  return env;
}

// Starts one run and returns at once with its process id, or -1 with no process made. The caller
// has to reap the child with waitpid.
pid_t Launch(const Prepared& p, std::vector<std::string>& env) {
  // The argument copy, both pointer arrays and the file names are built before the fork, because
  // allocating memory in the child could deadlock on a lock another thread held. The pointers
  // refer into args and env, so neither may change between here and execve.
  std::vector<std::string> args = p.argv;
  std::vector<char*> argv, envp;
  argv.reserve(args.size() + 1);
  envp.reserve(env.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string outFile = (p.dir / "stdout.txt").string();
  const std::string errFile = (p.dir / "stderr.txt").string();
  const pid_t pid = fork();
  // The parent leaves here, both with a child's id and with the -1 of a failed fork. Everything
  // below runs in the child only.
  if (pid != 0) return pid;
  // The child, which may come from a process with threads: only async-signal-safe calls until exec.
  // Its own process group (a time-out ends all of it), output to the run's folder.
  setpgid(0, 0);
  // With an empty standard input a run cannot wait for, or take, what is typed at the batch's
  // terminal.
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Leaves with _exit so that the parent's copied stream buffers and exit handlers are not run a
  // second time. Code 126 means the redirection failed and 127 below that the program could not be
  // executed; MakeRecord reports either as a failed exit.
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  // execve does not search PATH, so the first argument must already be a usable path; RunBatch
  // checks that before it prepares anything.
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Turns what a finished run left into its record (no wall-clock figures: records are repeatable).
Json MakeRecord(const Prepared& p, const Finished& f, Json& courses) {
  const BatchRun& r = p.run;
  Json rec{{"index", r.index},   {"id", r.Id()}, {"level", r.level},
           {"policy", r.policy}, {"run", r.run}, {"seed", r.seed}};
  if (!p.script.empty()) rec["script"] = p.script;
  // The list of everything that went wrong; an empty list is what makes a run count as good in
  // Progress, Tidy and RunMerge. The chain below adds at most one entry about how the process
  // ended, and later steps append their own findings.
  Json checks = Json::array();
  const std::string out = ReadFile(p.dir / "stdout.txt");
  const auto fields = SummaryFields(out);
  std::map<std::string, std::string> field(fields.begin(), fields.end());

  if (!f.startError.empty()) {
    checks.push_back({{"check", "exit"}, {"what", "the run could not be started: " + f.startError}});
  } else if (f.timedOut) {
    // Tested before the signal case: a run killed after its time-out also ended by a signal and
    // would otherwise be listed as a crash.
    checks.push_back({{"check", "timeout"},
                      {"what", "the run did not end within " + Format("%g", p.timeout) + " s of wall time"}});
  } else if (WIFSIGNALED(f.status)) {
    const int sig = WTERMSIG(f.status);
    checks.push_back({{"check", "crash"},
                      {"what", std::string("ended by signal ") + std::to_string(sig) + " (" +
                                   (strsignal(sig) ? strsignal(sig) : "?") + ")"}});
  } else if (WIFEXITED(f.status) && WEXITSTATUS(f.status) != 0) {
    // Only the last line with text is quoted, since programs tend to name the fatal error there.
    // From "loading\nbad level\n\n" the trailing line feeds go first, then everything up to the
    // last remaining one, which leaves "bad level".
    std::string last = ReadFile(p.dir / "stderr.txt");
    while (!last.empty() && last.back() == '\n') last.pop_back();
    last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
    checks.push_back({{"check", "exit"},
                      {"what", "exit code " + std::to_string(WEXITSTATUS(f.status)) +
                                   (last.empty() ? "" : ": " + Printable(last, 200))}});
  } else if (fields.empty()) {
    // Exit code 0 alone does not pass: without the summary line there is no evidence that the run
    // was played to its end.
    checks.push_back({{"check", "exit"}, {"what", "the run ended without its summary line"}});
  }

  // Fields the run did not report are stored as null, not left out. Progress reads "result"
  // through a const reference, where nlohmann's operator[] needs the key to exist.
  rec["result"] = field.count("result") ? Json(field["result"]) : Json(nullptr);
  rec["result_at"] = nullptr;
  if (field.count("result_at"))
    if (auto v = SummaryNumber(field["result_at"])) rec["result_at"] = *v;
  rec["state"] = field.count("state") ? Json(field["state"]) : Json(nullptr);
  rec["distance"] = nullptr;
  if (field.count("distance"))
    if (auto v = SummaryNumber(field["distance"])) rec["distance"] = *v;
  rec["laps"] = nullptr;
  if (field.count("laps"))
    if (auto v = SummaryNumber(field["laps"])) rec["laps"] = static_cast<int>(*v);
  Json hp = Json::object();
  // The text is a list of name and value pairs: "Player:80,Other:35.5" becomes an object with
  // Player 80 and Other 35.5. A part without a colon or without a number is skipped. When the
  // summary had no such field, the lookup yields an empty text and the object stays empty.
  for (const std::string& pair : Split(field["hp"], ',')) {
    const auto colon = pair.find(':');
    if (colon == std::string::npos) continue;
    if (auto v = SummaryNumber(pair.substr(colon + 1))) hp[pair.substr(0, colon)] = *v;
  }
  rec["hp"] = hp;
  rec["player_hp"] = hp.contains("Player") ? hp["Player"] : Json(nullptr);

  // What the run itself watched: the course, wrecks, hit points over distance and the in-run checks.
  const Json probe = Json::parse(ReadFile(p.dir / "probe.json"), nullptr, false);
  // Set to empty lists first, so that a record has both keys even when the probe file is missing
  // or does not parse; parsing was told not to throw and then gives a value that is not an object.
  rec["wrecks"] = Json::array();
  rec["hp_by_distance"] = Json::array();
  if (probe.is_object()) {
    rec["wrecks"] = probe.value("wrecks", Json::array());
    rec["hp_by_distance"] = probe.value("hp", Json::array());
    for (const Json& c : probe.value("checks", Json::array()))
      checks.push_back({{"check", c.value("check", "")},
                        {"what", c.value("what", "") + " at t=" + Format("%.2f", c.value("t", 0.0))}});
    // The course belongs to the level, not to the run, so the first run that recorded a non-empty
    // one supplies it for the whole report. The level number becomes text because JSON object keys
    // are strings.
    const std::string level = std::to_string(r.level);
    if (!courses.contains(level) && !probe.value("course", Json::array()).empty())
      courses[level] = {{"length", probe.value("course_length", 0.0)}, {"points", probe["course"]}};
  } else if (checks.empty()) {
    // Added only if nothing else is wrong yet: after a crash or time-out, a missing probe file is
    // a consequence and not a finding of its own.
    checks.push_back({{"check", "probe"}, {"what", "the run left no readable probe.json"}});
  }
  // The logs are examined however the process ended, so one run can carry several checks.
  for (const Json& c : ConsoleErrors(p.dir / "persistent" / "Logs" / "console.log")) checks.push_back(c);
  for (const Json& c : AnalyticsProblems(p.dir / "persistent" / "Analytics" / "events.jsonl"))
    checks.push_back(c);
  rec["checks"] = checks;
  if (!checks.empty()) {
    std::string command;
    for (const std::string& a : p.replay) command += (command.empty() ? "" : " ") + a;
    rec["replay"] = command;
  }
  return rec;
}

// Keeps the folder of a run that broke a check (its input, output and logs); drops the others.
void Tidy(const Prepared& p, const Json& record) {
  // Errors while deleting are ignored on purpose of the signature: a leftover folder does not
  // change the record or the batch's result. The record must be complete by now, since the files
  // it is made from go away here.
  std::error_code ec;
  if (record["checks"].empty()) {
    fs::remove_all(p.dir, ec);
    return;
  }
  fs::remove_all(p.dir / "persistent" / "Cache", ec);
}

// Runs a program with these arguments (no shell in between) and waits for it; its exit code, -1 when it
// did not start or ended by a signal.
int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // execvp looks the name up on PATH, which the plain "python3" from Python() needs. If it
    // cannot be executed, the caller sees exit code 127.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A signal handled by this process can interrupt the wait; only then is it tried again, so the
  // child is not left unreaped.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run's id names its folder: only the characters BatchRun::Id() writes, so a report from elsewhere
// cannot point a merge outside the folders it joins.
bool SafeRunId(const std::string& id) {
  // Two dots in a row are refused separately because a single dot is an allowed character. A slash
  // is not in the allowed set below, so "a/b" fails there and "a..b" fails here.
  if (id.empty() || id.size() > 200 || id.find("..") != std::string::npos) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

std::string Python() {
  // The environment variable wins when it is set and not empty, and is used without checking that
  // it exists.
  if (const char* p = std::getenv("SANDBASH_PYTHON"); p && *p) return p;
  std::error_code ec;
  // Debian's interpreter carries Debian's matplotlib; a python3 earlier on PATH may not.
  if (fs::exists("/usr/bin/python3", ec)) return "/usr/bin/python3";
  return "python3";
}

fs::path ReportScript(const fs::path& dataDir) {
  if (const char* p = std::getenv("SANDBASH_REPORT_SCRIPT"); p && *p) return p;
  for (const fs::path& candidate :
       {dataDir / ".." / "scripts" / kReportScript, dataDir / ".." / "scripts" / "batch" / kReportScript}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  // With no script found, the first candidate is returned anyway, so that the failure message in
  // WriteReport can name a path.
  return dataDir / ".." / "scripts" / kReportScript;
}

// Writes report.json and, unless asked not to, report.html beside it. Returns the exit code.
int WriteReport(const fs::path& outDir, Json report, const fs::path& dataDir, bool html, std::ostream& out,
                std::ostream& err) {
  // The summary is computed here from the runs, so a merged report gets fresh totals instead of a
  // combination of the shards' summaries.
  report["summary"] = Summarize(report["runs"]);
  // The JSON goes first because the script reads it from disk, and because it remains usable when
  // the page cannot be made.
  if (!WriteFile(outDir / kReportJson, report.dump(1) + "\n")) {
    err << "batch: cannot write " << (outDir / kReportJson).string() << "\n";
    return kExitFailure;
  }
  out << "batch: wrote " << (outDir / kReportJson).string() << "\n";
  if (!html) return kExitOk;
  const fs::path script = ReportScript(dataDir);
  // The script inherits stdout; flushing first keeps this program's lines ahead of the script's.
  out.flush();
  if (RunProgram({Python(), script.string(), (outDir / kReportJson).string(),
                  (outDir / kReportHtml).string()}) != 0) {
    err << "batch: the page was not made (" << script.string()
        << " needs Debian's python3-matplotlib: bash scripts/install-deps.sh); report.json is complete\n";
    return kExitFailure;
  }
  out << "batch: wrote " << (outDir / kReportHtml).string() << "\n";
  return kExitOk;
}

// Checks the options, prepares every run, plays them and writes the report. Wrong options give the
// usage code and problems with files or programs the failure code. Runs that broke a check do not
// change the exit code; they show in the report only.
int RunBatch(const BatchArgs& args, std::ostream& out, std::ostream& err) {
  if (args.out.empty()) {
    err << "batch: --out DIR is required\n";
    return kExitUsage;
  }
  Shard shard;
  if (std::string why = ParseShard(args.shard, shard); !why.empty()) {
    err << "batch: " << why << "\n";
    return kExitUsage;
  }
  const DataFolderChoice data = ChooseDataFolder(args.dataDir);
  if (const std::string why = CheckDataFolder(data); !why.empty()) {
    err << "batch: " << why << "\n";
    return kExitFailure;
  }
  const int available = LevelsInData(data.path);
  std::vector<int> levels;
  if (args.levels.empty()) {
    for (int l = 1; l <= available; ++l) levels.push_back(l);
  } else {
    for (const std::string& part : Split(args.levels, ',')) {
      char* end = nullptr;
      const long l = std::strtol(part.c_str(), &end, 10);
      // The whole part must be a number: "3x" leaves the end pointer at the x and is refused. A
      // value too large for long is clamped by strtol and then fails the upper limit, so the cast
      // to int below stays in range.
      if (*end != '\0' || l < 1 || l > available) {
        err << "batch: --levels: '" << Printable(part) << "' is not a level of the data (1 to " << available
            << ")\n";
        return kExitUsage;
      }
      levels.push_back(static_cast<int>(l));
    }
  }
  const std::vector<std::string> policies = Split(args.policies, ',');
  if (policies.empty()) {
    err << "batch: --policies needs at least one policy\n";
    return kExitUsage;
  }
  for (const std::string& p : policies)
    if (std::string why = CheckPolicy(p); !why.empty()) {
      err << "batch: " << why << "\n";
      return kExitUsage;
    }
  if (std::string why = CheckSeconds(args.seconds); !why.empty()) {
    err << "batch: " << why << "\n";
    return kExitUsage;
  }
  const std::string executable = args.executable.empty() ? ThisExecutable() : args.executable;
  // Checked once here, as otherwise every run would fail separately with exit code 127.
  if (executable.empty() || access(executable.c_str(), X_OK) != 0) {
    err << "batch: cannot run the player program '" << Printable(executable) << "'\n";
    return kExitFailure;
  }
  // hardware_concurrency may return 0 when the number is unknown, so at least one job is used.
  const int jobs =
      args.jobs > 0 ? args.jobs : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  // By default 120 simulated seconds allow 30 + 120 / 10 = 42 s of wall time.
  const double timeout = args.timeout > 0 ? args.timeout : 30 + args.seconds / 10;

  const fs::path outDir = args.out;
  std::error_code ec;
  fs::create_directories(outDir / "runs", ec);
  if (ec || !fs::is_directory(outDir)) {
    err << "batch: cannot make the folder " << outDir.string() << ": " << ec.message() << "\n";
    return kExitFailure;
  }

  // Each shard plans the whole batch and then takes its share. The size of the full plan goes into
  // the report, where RunMerge uses it to tell whether runs are absent.
  const std::vector<BatchRun> plan = PlanBatch(levels, policies, args.runs, args.seed);
  const std::vector<BatchRun> mine = ShardOf(plan, shard);
  const std::string seconds = Format("%g", args.seconds);
  std::vector<Prepared> prepared;
  for (const BatchRun& r : mine) {
    Prepared p;
    p.run = r;
    p.dir = outDir / "runs" / r.Id();
    p.timeout = timeout;
    // Clears what an earlier batch left under the same id; an old probe.json could otherwise be
    // read as this run's result.
    fs::remove_all(p.dir, ec);
    fs::create_directories(p.dir, ec);
    const std::string rel = "runs/" + r.Id() + "/input.txt";
    p.argv = {executable, "play", "--headless", "--seconds", seconds, "--data-dir", data.path.string()};
    p.replay = {"sandbash", "play", "--headless", "--seconds", seconds};
    for (const std::string& a : LevelArguments(r.level)) {
      p.argv.push_back(a);
      p.replay.push_back(a);
    }
    // The replay feeds back the recorded input, so it needs neither the script nor the driver and
    // seed that first produced it.
    p.replay.insert(p.replay.end(), {"--input", rel});
    p.argv.insert(p.argv.end(),
                  {"--persistent-dir", (p.dir / "persistent").string(), "--probe",
                   (p.dir / "probe.json").string(), "--record", (p.dir / "input.txt").string()});
    if (r.policy == "scripts") {
      // Alternates by run number: run 4 plays the winning script and run 5 the losing one.
      p.script = r.run % 2 == 0 ? "win" : "lose";
      const fs::path shipped = ShippedScript(data.path, r.level, p.script);
      if (shipped.empty()) {
        err << "batch: level " << r.level << " ships no " << p.script << " script under "
            << (data.path / "inputs").string() << "\n";
        return kExitFailure;
      }
      const fs::path jittered = p.dir / "script.txt";
      // The jitter comes from the run's own seed, so the same batch seed gives the same script
      // again. The copy lies in the run's folder and is kept with it if a check breaks.
      WriteFile(jittered, JitterScript(ReadFile(shipped), r.seed, kScriptJitter));
      p.argv.insert(p.argv.end(), {"--input", jittered.string()});
    } else if (r.policy.rfind("driver:", 0) == 0) {
      // Cuts off the 7 characters of "driver:", so "driver:0.8" passes "0.8". The policy "none"
      // matches neither branch and adds no input.
      p.argv.insert(p.argv.end(), {"--driver", r.policy.substr(7), "--seed", std::to_string(r.seed)});
    }
    prepared.push_back(std::move(p));
  }

  out << "batch: " << prepared.size() << " runs (" << plan.size() << " in the batch, shard " << shard.index
      << "/" << shard.count << ") of " << seconds << " s, levels";
  for (int l : levels) out << " " << l;
  out << ", policies " << args.policies << ", seed " << args.seed << ", " << jobs << " jobs\n";
  out.flush();

  // Up to `jobs` runs at once; each is waited for with a time-out on the wall clock.
  struct Running {
    // Position in prepared, and equally in records.
    std::size_t which;
    pid_t pid;
    Clock::time_point started;
    bool stopped = false;  // asked to stop (SIGTERM) after its time-out
    bool killed = false;
  };
  std::vector<Running> running;
  std::vector<std::string> environment = RunEnvironment();
  // Slots in plan order, filled as runs finish, so the order in the report does not depend on
  // which process ended first.
  std::vector<std::optional<Json>> records(prepared.size());
  Json courses = Json::object();
  Progress progress(err, prepared.size());
  const auto batchStart = Clock::now();
  double runsWall = 0;
  std::size_t next = 0, done = 0;
  std::vector<std::pair<std::size_t, Finished>> finished;
  // Starts runs until all job slots are taken or none are left. A run that cannot be forked goes
  // straight to finished with its error and takes no slot; it still counts as done, which lets the
  // main loop end.
  auto refill = [&] {
    while (running.size() < static_cast<std::size_t>(jobs) && next < prepared.size()) {
      const pid_t pid = Launch(prepared[next], environment);
      if (pid < 0) {
        Finished f;
        f.startError = std::strerror(errno);
        finished.emplace_back(next++, f);
        continue;
      }
      running.push_back({next++, pid, Clock::now()});
    }
  };
  while (done < prepared.size()) {
    refill();
    for (std::size_t i = 0; i < running.size();) {
      Running& r = running[i];
      int status = 0;
      // Returns 0 at once while the child still runs, so one slow run does not hold up the others.
      const pid_t got = waitpid(r.pid, &status, WNOHANG);
      const double wall = std::chrono::duration<double>(Clock::now() - r.started).count();
      if (got == 0) {
        // A run past its time is asked to stop after its frame, which keeps its summary and its
        // recording; one that does not stop within the grace time is killed.
        if (!r.stopped && wall > timeout) {
          // With a time-out of 42 s, SIGTERM is sent once past 42 s and SIGKILL past 47 s. The
          // flags make sure each is sent once; the entry stays in the list until waitpid has
          // collected the process.
          kill(r.pid, SIGTERM);
          r.stopped = true;
        } else if (!r.killed && wall > timeout + kStopGrace) {
          // The negative id addresses the run's whole process group, including processes it
          // started itself. The second call reaches the run even if its group does not exist.
          kill(-r.pid, SIGKILL);
          kill(r.pid, SIGKILL);
          r.killed = true;
        }
        ++i;
        continue;
      }
      runsWall += wall;
      finished.emplace_back(r.which, Finished{got == r.pid ? status : 0, r.stopped, wall, {}});
      // The next entry moves into this position, so i is not advanced.
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (finished.empty()) {
      // Sleeps only when no run ended in this pass, which keeps the polling from using up a core
      // the runs need.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    // The free slots get their next runs before the finished ones are read.
    refill();
    // Refilling can append to finished, so it has to happen before this loop holds references into
    // it.
    for (auto& [which, f] : finished) {
      const Prepared& p = prepared[which];
      // The record is made before Tidy, which may delete the files it is read from.
      Json record = MakeRecord(p, f, courses);
      Tidy(p, record);
      progress.Done(record, std::chrono::duration<double>(Clock::now() - batchStart).count());
      records[which] = std::move(record);
      ++done;
    }
    finished.clear();
  }
  const double batchWall = std::chrono::duration<double>(Clock::now() - batchStart).count();

  Json runs = Json::array();
  for (auto& r : records)
    if (r) runs.push_back(std::move(*r));
  // Wall-clock figures stand apart under "timing", so that "runs" can be compared between two
  // batches with the same settings.
  Json report{{"batch",
               {{"levels", levels},
                {"policies", policies},
                {"runs_per_policy", args.runs},
                {"seconds", args.seconds},
                {"seed", args.seed},
                {"planned_runs", plan.size()},
                {"shard", std::to_string(shard.index) + "/" + std::to_string(shard.count)}}},
              {"courses", courses},
              {"runs", runs},
              {"timing",
               {{"wall_seconds", Format("%.3f", batchWall)},
                {"runs_wall_seconds", Format("%.3f", runsWall)},
                {"jobs", jobs}}}};
  out << "batch: " << runs.size() << " runs in " << Format("%.2f", batchWall) << " s (the runs' own time "
      << Format("%.2f", runsWall) << " s)\n";
  return WriteReport(outDir, std::move(report), data.path, !args.noHtml, out, err);
}

int RunMerge(const BatchArgs& args, std::ostream& out, std::ostream& err) {
  if (args.out.empty() || args.mergeDirs.empty()) {
    err << "batch merge: give the shards' folders and --out DIR\n";
    return kExitUsage;
  }
  const fs::path outDir = args.out;
  std::error_code ec;
  fs::create_directories(outDir / "runs", ec);
  Json batch;
  Json courses = Json::object();
  // Keyed by the index in the full plan: iterating the map puts the runs back in plan order,
  // however the folders were listed.
  std::map<int, Json> byIndex;
  for (const std::string& dir : args.mergeDirs) try {
      const fs::path file = fs::path(dir) / kReportJson;
      const Json report = Json::parse(ReadFile(file), nullptr, false);
      if (!report.is_object() || !report.contains("batch") || !report.contains("runs")) {
        err << "batch merge: " << file.string() << " is not a batch report\n";
        return kExitFailure;
      }
      Json settings = report["batch"];
      // The shard is the one setting that may differ between parts. All the others, planned_runs
      // included, must be equal to those of the first report.
      settings.erase("shard");
      if (batch.is_null()) {
        batch = settings;
      } else if (settings != batch) {
        err << "batch merge: " << file.string()
            << " is from another batch (levels, policies, runs, seconds or seed "
            << "differ)\n";
        return kExitFailure;
      }
      const Json shardCourses = report.value("courses", Json::object());
      for (const auto& [level, course] : shardCourses.items())
        if (!courses.contains(level)) courses[level] = course;
      for (const Json& run : report["runs"]) {
        const int index = run.value("index", -1);
        // emplace refuses an index that is already there, which catches a shard given twice. A run
        // without an index counts as -1, so a second such run is refused too.
        if (!byIndex.emplace(index, run).second) {
          err << "batch merge: the run " << run.value("id", "?") << " is in more than one shard\n";
          return kExitFailure;
        }
        // Must come before the id is joined to a path below.
        if (!SafeRunId(run.value("id", ""))) {
          err << "batch merge: " << file.string() << " has a run with a bad id '"
              << Printable(run.value("id", "")) << "'\n";
          return kExitFailure;
        }
        // Only runs with checks have a folder to copy, since Tidy removed the others.
        if (!run.value("checks", Json::array()).empty()) {
          const fs::path from = fs::path(dir) / "runs" / run.value("id", "");
          const fs::path to = outDir / "runs" / run.value("id", "");
          // The output folder may be one of the merged folders. Source and target are then the
          // same, and removing the target first would delete the only copy.
          if (fs::exists(from, ec) && fs::absolute(from, ec) != fs::absolute(to, ec)) {
            fs::remove_all(to, ec);
            fs::copy(from, to, fs::copy_options::recursive, ec);
          }
        }
      }
    } catch (const Json::exception& e) {
      err << "batch merge: " << (fs::path(dir) / kReportJson).string()
          << " is not a batch report: " << e.what() << "\n";
      return kExitFailure;
    }
  Json runs = Json::array();
  for (auto& [index, run] : byIndex) runs.push_back(std::move(run));
  // A difference in the number of runs only leads to a warning; the partial report is still
  // written.
  const auto planned = batch.value("planned_runs", 0);
  if (static_cast<std::size_t>(planned) != runs.size())
    err << "batch merge: " << runs.size() << " of the batch's " << planned
        << " runs are there (a shard is missing)\n";
  batch["shard"] = "1/1";
  Json report{{"batch", batch}, {"courses", courses}, {"runs", runs}};
  out << "batch merge: " << runs.size() << " runs from " << args.mergeDirs.size() << " folders\n";
  // The data folder serves only to find the report script here; no level data are read.
  return WriteReport(outDir, std::move(report), ChooseDataFolder(args.dataDir).path, !args.noHtml, out, err);
}

}  // namespace

// CLI11 keeps references to the fields of args and fills them while parsing, so args must outlive
// the parse. The merge subcommand binds some of the same fields, such as out and noHtml.
CLI::App* AddBatchCommand(CLI::App& cli, BatchArgs& args) {
  CLI::App* cmd =
      cli.add_subcommand("batch", "Play-test levels in many seeded headless runs and write a report.");
  cmd->add_option("--levels", args.levels, "Levels to play, e.g. 1,2,3 (default: every level of the data)");
  cmd->add_option("--runs", args.runs, "Runs per level and policy")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  cmd->add_option("--policies", args.policies,
                  "Input policies: none, scripts (the level's win and lose scripts with timing jitter), "
                  "driver:SKILL (the built-in player, SKILL in [0, 1])")
      ->capture_default_str();
  cmd->add_option("--seconds", args.seconds, "Simulated seconds per run")->capture_default_str();
  cmd->add_option("--seed", args.seed, "Seed of the batch: the same seed gives the same records")
      ->capture_default_str();
  cmd->add_option("--jobs", args.jobs, "Runs at once (default: the machine's cores)")
      ->check(CLI::Range(1, 4096));
  cmd->add_option("--shard", args.shard, "I/N: play only the I-th of N equal parts of the batch")
      ->capture_default_str();
  // Not marked as required, unlike the same option of merge; RunBatch refuses an empty value
  // itself.
  cmd->add_option("--out", args.out, "Folder for report.json, report.html and the broken runs");
  cmd->add_option("--timeout", args.timeout, "Wall seconds a run may take (default: 30 + seconds / 10)")
      ->check(CLI::PositiveNumber);
  cmd->add_option("--data-dir", args.dataDir, "Read-only data folder (as for play)");
  cmd->add_option("--executable", args.executable,
                  "The sandbash program that plays the runs (default: this one)");
  cmd->add_flag("--no-html", args.noHtml, "Write report.json only");
  CLI::App* merge =
      cmd->add_subcommand("merge", "Join the reports of shards into the report of the whole batch.");
  merge->add_option("DIR", args.mergeDirs, "Folders the shards wrote")->required();
  merge->add_option("--out", args.out, "Folder for the merged report")->required();
  merge->add_option("--data-dir", args.dataDir, "Read-only data folder (as for play)");
  merge->add_flag("--no-html", args.noHtml, "Write report.json only");
  return cmd;
}

int RunBatchCommand(CLI::App& batchCommand, const BatchArgs& args, std::ostream& out, std::ostream& err) {
  // Without arguments this gives the subcommands that were parsed, so the list is empty for a
  // plain batch.
  const auto subs = batchCommand.get_subcommands();
  for (const CLI::App* s : subs)
    if (s->get_name() == "merge" && s->parsed()) return RunMerge(args, out, err);
  return RunBatch(args, out, err);
}

}  // namespace app
