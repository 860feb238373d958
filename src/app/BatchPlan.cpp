/*
 * Turns a batch request into numbered, seeded runs, and the records of finished runs into summary
 * figures. On the way in, PlanBatch lays out the whole batch and ShardOf cuts a slice from it, so
 * index and seed are fixed before the slicing. On the way out, SummaryFields, ConsoleErrors and
 * AnalyticsProblems read what a run left, and Summarize groups the JSON records, ranks each group
 * with Better and passes it to Figures twice, whole and cut to its best few. No state is kept
 * between calls.
 */
#include "app/BatchPlan.h"

#include "app/BatchDriver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace app {

namespace {

// Each step can be undone, so different inputs give different outputs. Changing a constant changes
// the seeds of PlanBatch and the delays of JitterScript, and old batches no longer repeat.
std::uint64_t SplitMix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Gives the same value everywhere, unlike std::hash, which differs between standard libraries and
// would change the seeds with them. The unsigned char keeps bytes above 127 from being
// sign-extended.
std::uint64_t Fnv(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

// The whole text must be the number: "2x", " 2", "+2" and values too big for an int are refused.
// For "2x", value already holds 2 when this returns false.
bool ParseInt(std::string_view text, int& value) {
  const auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc{} && stop == text.data() + text.size();
}

// Interpolates between the two nearest ranks, for q in [0, 1]. With {1, 2, 4, 8} and q = 0.5, pos
// is 1.5 and the result 2 + (4 - 2) * 0.5 = 3.
double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(pos));
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

// Rounded to a whole number of `unit` (0.01, 1e-4), written as the nearest decimal: 15.95,
// not 15.950000000000001.
double Round(double v, double unit) {
  // Dividing by a whole number gives the double nearest to the decimal, which multiplying by the
  // unit may not. The unit must therefore be one over a whole number.
  const double per = std::round(1 / unit);
  return std::round(v * per) / per;
}

double Number(const Json& j, const char* key, double fallback) {
  const auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

// A text field of a record; "" when it is missing or null.
std::string Text(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool IsWin(const Json& run) { return Text(run, "result") == "Win"; }

// Better runs first: wins (the earlier the better), then the others by how long the player lasted and
// the hit points left. Ties keep the plan's order.
bool Better(const Json& a, const Json& b) {
  if (IsWin(a) != IsWin(b)) return IsWin(a);
  // A missing time counts as 1e18: such a win ranks behind the timed wins, while such a non-win
  // ranks ahead of the timed ones, as if it had lasted longest.
  const double ta = Number(a, "result_at", 1e18), tb = Number(b, "result_at", 1e18);
  if (IsWin(a)) return ta < tb;
  if (ta != tb) return ta > tb;
  return Number(a, "player_hp", 0) > Number(b, "player_hp", 0);
}

// Win rate, time to the result and causes of defeat of a group of runs.
Json Figures(const std::vector<const Json*>& runs) {
  int wins = 0;
  std::vector<double> toResult, toWin;
  std::map<std::string, int> defeats;
  int broken = 0;
  for (const Json* r : runs) {
    if (IsWin(*r)) ++wins;
    const std::string result = Text(*r, "result");
    if (!result.empty() && r->contains("result_at") && (*r)["result_at"].is_number()) {
      toResult.push_back((*r)["result_at"].get<double>());
      if (result == "Win") toWin.push_back((*r)["result_at"].get<double>());
    }
    // A run without a result is counted here too, so the wins and the defeats add up to the number
    // of runs.
    if (result != "Win") ++defeats[result.empty() ? "NoResult" : result];
    if (!r->value("checks", Json::array()).empty()) ++broken;
  }
  const int n = static_cast<int>(runs.size());
  const Interval w = Wilson(wins, n);
  auto spread = [](const std::vector<double>& v) {
    if (v.empty()) return Json(nullptr);
    return Json{{"median", Round(Quantile(v, 0.5), 0.01)},
                {"q1", Round(Quantile(v, 0.25), 0.01)},
                {"q3", Round(Quantile(v, 0.75), 0.01)},
                {"n", v.size()}};
  };
  return Json{{"runs", n},
              {"wins", wins},
              {"win_rate", Round(w.rate, 1e-4)},
              {"win_rate_95", Json::array({Round(w.low, 1e-4), Round(w.high, 1e-4)})},
              {"time_to_result", spread(toResult)},
              {"time_to_win", spread(toWin)},
              {"defeats", defeats},
              {"broken_runs", broken}};
}

}  // namespace

std::string BatchRun::Id() const {
  std::string id = policy;
  std::replace(id.begin(), id.end(), ':', '_');
  char head[32];
  std::snprintf(head, sizeof head, "L%d-", level);
  char tail[32];
  std::snprintf(tail, sizeof tail, "-%04d", run);
  id.insert(0, head);
  id.append(tail);
  return id;
}

std::string CheckPolicy(const std::string& policy) {
  if (policy == "none" || policy == "scripts") return {};
  if (policy.rfind("driver:", 0) == 0) {
    double skill = 0;
    std::string why = BatchDriver::ParseSkill(policy.substr(7), skill);
    return why.empty() ? why : "policy '" + policy + "': " + why;
  }
  return "unknown policy '" + policy +
         "' (the policies are none, scripts and driver:SKILL with SKILL in [0, 1])";
}

std::string ParseShard(const std::string& text, Shard& shard) {
  const auto slash = text.find('/');
  // Copied out only at the end, so the caller's shard stays as it was when the text is refused.
  // "1/2/3" fails because "2/3" is not a number.
  Shard s;
  if (slash == std::string::npos || !ParseInt(std::string_view(text).substr(0, slash), s.index) ||
      !ParseInt(std::string_view(text).substr(slash + 1), s.count) || s.count < 1 || s.index < 1 ||
      s.index > s.count)
    return "--shard must be I/N with 1 <= I <= N (e.g. 2/4), not '" + text + "'";
  shard = s;
  return {};
}

std::vector<BatchRun> PlanBatch(const std::vector<int>& levels, const std::vector<std::string>& policies,
                                int runsPerPolicy, std::uint64_t batchSeed) {
  std::vector<BatchRun> plan;
  for (const int level : levels)
    for (const std::string& policy : policies)
      for (int i = 0; i < runsPerPolicy; ++i) {
        BatchRun r;
        r.index = static_cast<int>(plan.size());
        r.level = level;
        r.policy = policy;
        r.run = i;
        // The index is left out, so adding levels, policies or runs to a batch leaves the seeds of
        // the others unchanged. Mixing the batch seed before the level goes in keeps seed 1, level
        // 2 from matching seed 2, level 1, as a plain XOR would.
        const std::uint64_t mixed =
            SplitMix(SplitMix(SplitMix(batchSeed) ^ static_cast<std::uint64_t>(level)) ^ Fnv(policy) ^
                     SplitMix(static_cast<std::uint64_t>(i)));
        r.seed = mixed % 1000000000ULL;  // short enough to type when replaying one run
        plan.push_back(std::move(r));
      }
  return plan;
}

std::vector<BatchRun> ShardOf(const std::vector<BatchRun>& plan, Shard shard) {
  // Multiplying before dividing makes neighbouring shards meet without gap or overlap: 10 runs in
  // 4 shards are cut at 0, 2, 5, 7 and 10. With more shards than runs, some are empty. The count
  // must be at least 1, which ParseShard ensures.
  const auto total = static_cast<long long>(plan.size());
  const long long begin = total * (shard.index - 1) / shard.count;
  const long long end = total * shard.index / shard.count;
  return {plan.begin() + begin, plan.begin() + end};
}

int LevelsInData(const std::filesystem::path& dataDir) {
  int levels = 1;
  std::error_code ec;
  while (std::filesystem::is_regular_file(
      dataDir / "inputs" / ("level" + std::to_string(levels + 1) + "-win.txt"), ec))
    ++levels;
  return levels;
}

std::vector<std::string> LevelArguments(int level) {
  if (level <= 1) return {};
  return {"--start-level", std::to_string(level)};
}

std::filesystem::path ShippedScript(const std::filesystem::path& dataDir, int level,
                                    const std::string& kind) {
  std::error_code ec;
  auto named = dataDir / "inputs" / ("level" + std::to_string(level) + "-" + kind + ".txt");
  if (std::filesystem::is_regular_file(named, ec)) return named;
  return {};
}

std::string JitterScript(const std::string& text, std::uint64_t seed, double jitter) {
  std::istringstream in(text);
  std::ostringstream out;
  std::uint64_t state = SplitMix(seed);
  double last = 0;
  std::string line;
  while (std::getline(in, line)) {
    const std::string body = line.substr(0, line.find('#'));
    std::istringstream words(body);
    double time = 0;
    if (!(words >> time)) continue;  // blank or comment
    std::string rest;
    std::getline(words, rest);
    // One draw per event kept; comments and blank lines use none, so editing them does not change
    // the delays.
    state = SplitMix(state);
    const double delay = static_cast<double>(state >> 11) / 9007199254740992.0 * jitter;
    // Events at 1.00 and 1.10 with delays of 0.40 and 0.10 both come out at 1.400, since 1.20
    // would put the second before the first.
    const double moved = std::max(last, std::max(0.0, time + delay));
    last = moved;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", moved);
    out << buf << rest << "\n";
  }
  return out.str();
}

std::vector<std::pair<std::string, std::string>> SummaryFields(const std::string& stdoutText) {
  std::vector<std::pair<std::string, std::string>> fields;
  const auto at = stdoutText.rfind("\ndone: ");
  const std::size_t start =
      at == std::string::npos ? (stdoutText.rfind("done: ", 0) == 0 ? 0 : std::string::npos) : at + 1;
  if (start == std::string::npos) return fields;
  // Six is the length of "done: ". Without a closing newline, find gives npos and the length stays
  // huge, so substr runs to the end of the text.
  const std::string line = stdoutText.substr(start + 6, stdoutText.find('\n', start) - start - 6);
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    const auto eq = word.find('=');
    if (eq != std::string::npos) fields.emplace_back(word.substr(0, eq), word.substr(eq + 1));
  }
  return fields;
}

Json ConsoleErrors(const std::filesystem::path& consoleLog) {
  Json broken = Json::array();
  std::ifstream in(consoleLog);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // "<timestamp> Error: <message>"
    const auto space = line.find(' ');
    // Only a stamped line (T at position 10, Z before the first space) can be an error, so a later
    // line of a long message that starts with "Error: " is not counted.
    const bool stamped =
        space != std::string::npos && space > 10 && line[10] == 'T' && line[space - 1] == 'Z';
    if (!stamped || line.compare(space + 1, 7, "Error: ") != 0) continue;
    broken.push_back({{"check", "console_error"},
                      {"what", "console.log:" + std::to_string(number) + ": " + line.substr(space + 8)}});
  }
  return broken;
}

Json AnalyticsProblems(const std::filesystem::path& eventsFile) {
  Json broken = Json::array();
  std::ifstream in(eventsFile);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // With false as the last argument, bad JSON gives a discarded value instead of an exception.
    const Json event = Json::parse(line, nullptr, false);
    if (event.is_discarded() || !event.is_object())
      broken.push_back({{"check", "analytics"},
                        {"what", "events.jsonl:" + std::to_string(number) + " is not a JSON object"}});
  }
  return broken;
}

Interval Wilson(int wins, int n) {
  if (n <= 0) return {};
  constexpr double z = 1.959963984540054;
  const double p = static_cast<double>(wins) / n;
  // 8 wins of 10 give 0.4902 to 0.9433; 0 of 10 give 0 to 0.2775, where an interval built on p *
  // (1 - p) alone would have no width.
  const double z2n = z * z / n;
  const double centre = (p + z2n / 2) / (1 + z2n);
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4.0 * n * n)) / (1 + z2n);
  return {p, std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

Json Summarize(const Json& runs) {
  // Groups in the order they first appear (the plan's order).
  std::vector<std::pair<std::string, std::vector<const Json*>>> groups;
  for (const Json& r : runs) {
    const std::string key = std::to_string(r.value("level", 0)) + "|" + Text(r, "policy");
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (it == groups.end()) {
      groups.push_back({key, {}});
      // push_back may have moved the groups, so the iterator is taken anew.
      it = groups.end() - 1;
    }
    it->second.push_back(&r);
  }
  Json summary = Json::array();
  for (auto& [key, members] : groups) {
    std::vector<const Json*> ranked = members;
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Json* a, const Json* b) { return Better(*a, *b); });
    // 5 % rounded up, and at least one: 7 runs give 1, 30 give 2.
    const auto best =
        static_cast<std::size_t>(std::max(1.0, std::ceil(0.05 * static_cast<double>(ranked.size()))));
    ranked.resize(std::min(best, ranked.size()));
    Json entry = Figures(members);
    // Both keys must be present in the record: operator[] on a const object has no fallback,
    // unlike the grouping above.
    entry["level"] = (*members.front())["level"];
    entry["policy"] = (*members.front())["policy"];
    entry["best_5_percent"] = Figures(ranked);
    summary.push_back(std::move(entry));
  }
  return summary;
}

}  // namespace app
