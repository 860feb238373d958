// The filtered logger: entries made from configurations, acceptance by mask, rules and priority.
#include "framework/core/Logger.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace Norvel::FilteredLogger {
namespace {

// Delivers each log line to the outputs whose entry accepts it, and rebuilds the list of entries
// when configurations come and go. A log call takes the current list once, then checks each
// entry's severity mask and, if it has rules, the rule matching the dotted path parsed from the
// caller's function name. Matched rules are remembered per thread, keyed by function, list
// generation and the automatic-category switch. Writers copy the current list under the write
// lock, change the copy and publish it; a published list is not altered afterwards.
constexpr std::string_view kAlreadyLoaded = "You are trying to load already loaded config.";

// Counts dots plus one, so "Norvel.Assets" gives 2 and an empty category still gives 1.
// ProcessConfig uses it to rank rules from specific to general.
std::size_t PartCount(std::string_view category) {
  return static_cast<std::size_t>(std::count(category.begin(), category.end(), '.')) + 1;
}

// The search resumes at the position just erased, because the rest of the text has moved there.
// The text to erase must not be empty, or the loop would never end.
void EraseAll(std::string& s, std::string_view what) {
  for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

}  // namespace

// ---- categories of a call site ------------------------------------------------------------------

std::string CallCategories::DottedPath(std::string_view functionName) {
  // Works in stages: cut the compiler's extras, cut the parameter list, drop the return type, then
  // join what is left with dots. For "int Norvel::Box<int>::Get(int)" the stages leave
  // "Norvel::Box<int>::Get" and the result is "Norvel.Box.Get".
  std::string s(functionName);
  // The template argument list a compiler may append contains spaces and brackets of its own,
  // which would confuse the scans below, so it goes first.
  if (auto with = s.find(" [with "); with != std::string::npos) s.erase(with);
  EraseAll(s, "(anonymous namespace)::");
  EraseAll(s, "{anonymous}::");

  // The qualified name ends at the first '(' outside template brackets (lambdas and local classes of a
  // function come after it, so their lines belong to the enclosing function).
  std::size_t end = std::string::npos;
  // Bracket depth keeps a '(' inside template arguments from ending the name: in "Norvel::Box<void
  // (int)>::Put(int)" only the one after "Put" counts.
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<')
      ++depth;
    else if (c == '>')
      depth = std::max(0, depth - 1);
    else if (c == '(' && depth == 0) {
      // "operator()" names a call operator; its own parameter list follows.
      if (i >= 8 && std::string_view(s).substr(i - 8, 8) == "operator" && i + 1 < s.size() &&
          s[i + 1] == ')') {
        // Steps over the ')' as well, so "operator()(int)" is cut at its second '(' and keeps
        // "operator()" as the name.
        ++i;
        continue;
      }
      end = i;
      break;
    }
  }
  // Without a parameter list the whole text is taken as the head.
  if (end == std::string::npos) end = s.size();
  std::string_view head = std::string_view(s).substr(0, end);

  // Drop the return type: the name is the last space-separated token outside template brackets.
  std::size_t start = 0;
  // Spaces inside template brackets do not separate tokens: "std::map<int, float> Norvel::A::F"
  // yields "Norvel::A::F", not a piece of the map's arguments.
  depth = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    char c = head[i];
    if (c == '<')
      ++depth;
    else if (c == '>')
      depth = std::max(0, depth - 1);
    else if (c == ' ' && depth == 0)
      start = i + 1;
  }
  // A compiler may attach the '*' or '&' of the return type to the name, as in "char *Norvel::F",
  // so these are stripped before the name is split.
  std::string_view name = head.substr(start);
  while (!name.empty() && (name.front() == '*' || name.front() == '&')) name.remove_prefix(1);

  std::string out;
  std::string part;
  depth = 0;
  // Empty parts are skipped, so a leading "::" or two separators in a row produce no stray dot.
  auto flush = [&] {
    if (!part.empty()) {
      if (!out.empty()) out += '.';
      out += part;
    }
    part.clear();
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Template arguments are left out of the path, so every instantiation of a template shares one
    // category.
    if (c == '<') {
      ++depth;
      continue;
    }
    if (c == '>') {
      depth = std::max(0, depth - 1);
      continue;
    }
    if (depth > 0) continue;
    if (c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      flush();
      ++i;
      continue;
    }
    part += c;
  }
  flush();
  return out;
}

// Returns each prefix that ends before a dot and then the full path: "A.B.F" gives "A", "A.B" and
// "A.B.F". An empty path gives an empty list.
std::vector<std::string> CallCategories::FromFunctionName(std::string_view functionName) {
  std::string path = DottedPath(functionName);
  std::vector<std::string> out;
  if (path.empty()) return out;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (path[i] == '.') out.push_back(path.substr(0, i));
  out.push_back(path);
  return out;
}

namespace {

// Parsed paths of recent call sites, per thread. A call site's function name is one string in the binary,
// so its address identifies it; the path is parsed once per thread and function.
struct PathCacheSlot {
  const char* functionName = nullptr;
  std::string path;
};
thread_local PathCacheSlot tPathCache[64];

}  // namespace

// Fills the path and the end offset of each category in it, so operator[] can hand out prefixes
// without allocating. A missing call site or an empty function name leaves the count at 0, which
// MatchRule treats as no match.
void CallCategories::Derive() {
  // Set before the early returns, so a call site that yields nothing is not tried again for the
  // next entry.
  derived_ = true;
  count_ = 0;
  if (!where_) return;
  const char* fn = where_->function_name();
  if (!fn || !*fn) return;
  // Different functions can land in the same slot; the later one then replaces the earlier, which
  // costs only another parse.
  auto& slot = tPathCache[(reinterpret_cast<std::uintptr_t>(fn) >> 3) % std::size(tPathCache)];
  if (slot.functionName != fn) {
    slot.path = DottedPath(fn);
    // Stored after the path, so if parsing throws, the slot still pairs its old name with its old
    // path.
    slot.functionName = fn;
  }
  // A copy: an output that logs again on this thread may reuse the slot.
  if (slot.path.size() <= kInlinePath) {
    std::copy(slot.path.begin(), slot.path.end(), inline_);
    path_ = std::string_view(inline_, slot.path.size());
  } else {
    long_ = slot.path;
    path_ = long_;
  }
  if (path_.empty()) return;
  for (std::size_t i = 0; i < path_.size() && count_ < kMaxParts - 1; ++i)
    if (path_[i] == '.') ends_[count_++] = i;
  // The last place is kept for the full path. A path of 18 parts gives prefixes of 1 to 15 parts
  // and then all 18; those of 16 and 17 parts cannot be matched by a rule.
  ends_[count_++] = path_.size();
}

// ---- the logger ----------------------------------------------------------------------------------

Logger::Logger() {
  auto first = std::make_unique<Snapshot>();
  OutputConfiguration builtIn;
  // The list passed in is still empty, so the built-in configuration cannot be taken for one
  // already loaded and gets a newly created output.
  ProcessConfig(builtIn_, *first, builtIn);
  first->entries.push_back(std::move(builtIn));
  UpdateDefault(*first);
  std::lock_guard lock(writeMutex_);
  Publish(std::move(first));
}

Logger::Logger(std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> loaders) : Logger() {
  AttachLoaders(std::move(loaders));
}

Logger::~Logger() {
  // Handlers are removed before the loaders are destroyed, so a change raised while they go cannot
  // reach a logger that is being torn down.
  for (auto& l : loaders_) l->LoggerOutputConfigChangedFrom.Remove(this, &Logger::OnConfigChanged);
  loaders_.clear();
}

void Logger::AttachLoaders(std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> loaders) {
  std::vector<ILoggerOutputConfigLoader*> added;
  {
    std::lock_guard lock(writeMutex_);
    for (auto& l : loaders) {
      // Subscribing before Load means a change raised during loading already reaches
      // OnConfigChanged.
      l->LoggerOutputConfigChangedFrom.Add(this, &Logger::OnConfigChanged);
      // The plain pointers stay valid after the move, since loaders_ owns the same objects and is
      // emptied only by the destructor.
      added.push_back(l.get());
      loaders_.push_back(std::move(l));
    }
  }
  // Loading reads the framework configuration, which takes its own lock and may call back into
  // OnConfigChanged: the list's lock is not held meanwhile, so the two locks are never taken in the
  // opposite order.
  bool autogenerate = false;
  for (auto* loader : added) {
    if (auto* config = loader->Load()) {
      AddConfig(*config);
      autogenerate = autogenerate || loader->AutogenerateCategories();
    }
  }
  std::lock_guard lock(writeMutex_);
  // With loaders present, the switch goes on only if one that returned a configuration asks for
  // it. With none at all it is on.
  SetAutogenerateCategories(loaders_.empty() ? true : autogenerate);
}

void Logger::OnConfigChanged(Config::ILoggerOutputConfig* next, Config::ILoggerOutputConfig* previous) {
  // The lock is recursive because RemoveConfig and AddConfig take it again. Holding it here keeps
  // other writers out between the two, though readers can still see the list published by the
  // removal alone.
  std::lock_guard lock(writeMutex_);
  // Removal comes first, so a configuration object passed as both previous and next is read afresh
  // instead of being refused as already loaded.
  if (previous) RemoveConfig(*previous);
  if (next) AddConfig(*next);
  bool autogenerate = false;
  for (auto& l : loaders_) autogenerate = autogenerate || l->AutogenerateCategories();
  SetAutogenerateCategories(autogenerate);
}

// Raised after a list is published and when the automatic-category switch changes, the two things
// LeastPassingPriority depends on. An answer remembered under an older number has to be worked out
// again.
std::atomic<std::uint64_t> gDecisionGeneration{1};

namespace {
// Generations of published lists, shared by every logger so that no two lists have the same number.
std::atomic<std::uint64_t> gListGeneration{0};

}  // namespace

void Logger::Publish(std::unique_ptr<Snapshot> next) {
  // Numbers start at 1, while an unused SiteRules slot holds 0. Such a slot therefore never
  // matches a published list, and its zeroed rules are not mistaken for rule index 0.
  next->generation = gListGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
  const Snapshot* raw = next.get();
  std::uint32_t mask = 0;
  for (const auto& e : raw->entries) mask |= static_cast<std::uint32_t>(e.typeFilter);
  // Ownership goes to retired_ before the pointer is visible to readers, so the current list lives
  // there too and a failed push_back publishes nothing.
  retired_.push_back(std::move(next));
  anyMask_.store(mask, std::memory_order_relaxed);
  current_.store(raw, std::memory_order_release);
  // Raised last, so a thread that acquires the new number also sees the new list and does not
  // store an old answer under it.
  gDecisionGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void Logger::SetAutogenerateCategories(bool value) {
  // The list itself does not change here, which is why SiteFor compares the switch separately from
  // the list's generation.
  if (autogenerate_.exchange(value, std::memory_order_acq_rel) != value)
    gDecisionGeneration.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t Logger::LeastPassingPriority(Severity severity, const SourceLocation* where) const {
  const Snapshot& s = Current();
  CallCategories cats(where);
  SiteLookup site{where};
  // All ones in 64 bits lies above every 32-bit priority, so it can mean "never written". If two
  // entries match rules with minimums 5 and 3, the result is 3; an entry accepting the severity
  // without a matching rule makes it 0 at once.
  std::uint64_t least = ~std::uint64_t{0};
  for (std::size_t k = 0; k < s.entries.size(); ++k) {
    const OutputConfiguration& e = s.entries[k];
    if (!Passes(e.typeFilter, severity)) continue;
    if (e.sortedCategories.empty()) return 0;
    const std::int16_t r = RuleFor(s, k, site, cats);
    if (r == kNoRule) return 0;
    const Config::CategoryConfig& rule = e.sortedCategories[static_cast<std::size_t>(r)];
    if (Passes(rule.logTypeFilter, severity)) least = std::min<std::uint64_t>(least, rule.minimumPriority);
  }
  return least;
}

void Logger::UpdateDefault(Snapshot& s) const {
  // Stays SIZE_MAX when neither loop finds an entry. CanDisplayLog then answers true and
  // DefaultOutputConfiguration returns null.
  s.defaultIndex = SIZE_MAX;
  for (std::size_t i = 0; i < s.entries.size(); ++i)
    if (s.entries[i].disableBuiltInOutput) {
      s.defaultIndex = i;
      return;
    }
  for (std::size_t i = 0; i < s.entries.size(); ++i)
    if (s.entries[i].config == &builtIn_) {
      s.defaultIndex = i;
      return;
    }
}

// Builds an entry without publishing it, and returns false if the list in `from` already holds
// this configuration object, compared by address. Its warnings go through Log and so to the list
// published at that moment, not to the entry being built.
bool Logger::ProcessConfig(Config::ILoggerOutputConfig& config, const Snapshot& from,
                           OutputConfiguration& out) {
  for (const auto& e : from.entries) {
    if (e.config == &config) {
      Log(kAlreadyLoaded, 0, Severity::Warning);
      return false;
    }
  }
  out = {};
  out.config = &config;
  out.typeFilter = config.TypeFilter();
  out.disableBuiltInOutput = config.DisableBuiltInOutput();

  const std::string requested = config.OutputProviderType();
  out.outputProviderType = Output::OutputKinds::Resolve(requested);
  if (out.outputProviderType.empty()) {
    out.outputProviderType = std::string(Output::KovelOutput::kFullName);
    Log("Logger output type '" + requested + "' of output config '" + config.ConfigTypeName() +
            "' is not known; the engine console output is used instead. Known output types are " +
            "Norvel.FilteredLogger.Output.KovelOutput and Norvel.FilteredLogger.Output.ConsoleOutput.",
        0, Severity::Warning);
  }
  // Entries of the same output kind share one output object. A configuration that replaces the
  // built-in entry with the same kind thus carries on with the existing output.
  for (const auto& e : from.entries) {
    if (e.outputProviderType == out.outputProviderType && e.output) {
      out.output = e.output;
      break;
    }
  }
  if (!out.output) out.output = Output::OutputKinds::Create(out.outputProviderType);

  std::vector<Config::CategoryConfig> rules;
  if (const auto* given = config.Categories()) rules = *given;
  // Longer categories come first, since MatchRule stops at the first hit: "Norvel",
  // "Norvel.Assets.Load", "Norvel.Assets" become 3, 2 and 1 parts. The sort must be stable so
  // that, among duplicates, the one configured first is kept.
  std::stable_sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) {
    return PartCount(a.category) > PartCount(b.category);
  });

  std::vector<std::string> duplicates;
  std::vector<Config::CategoryConfig> unique;
  unique.reserve(rules.size());
  for (auto& r : rules) {
    bool seen =
        std::any_of(unique.begin(), unique.end(), [&](const auto& u) { return u.category == r.category; });
    if (!seen) {
      unique.push_back(std::move(r));
    } else if (std::find(duplicates.begin(), duplicates.end(), r.category) == duplicates.end()) {
      // Each repeated category is listed once in the warning, even if it occurs three times or
      // more.
      duplicates.push_back(r.category);
    }
  }
  if (!duplicates.empty()) {
    std::string text = "Output config '" + config.ConfigTypeName() + "' contains duplicate categories:\n";
    for (const auto& d : duplicates) text += d + "\n";
    text +=
        "First found category will be used and duplicates will be removed. Remove duplicates from config "
        "to get rid of this warning.";
    Log(text, 0, Severity::Warning);
  }
  out.sortedCategories = std::move(unique);
  return true;
}

void Logger::AddConfig(Config::ILoggerOutputConfig& config) {
  std::lock_guard lock(writeMutex_);
  const Snapshot& current = Current();
  OutputConfiguration entry;
  // A refused configuration leaves the published list and its generation untouched.
  if (!ProcessConfig(config, current, entry)) return;
  auto next = std::make_unique<Snapshot>(current);
  if (entry.disableBuiltInOutput) {
    // The built-in entry is recognised by the address of its configuration, so another entry with
    // the same output kind stays.
    std::erase_if(next->entries, [&](const OutputConfiguration& e) { return e.config == &builtIn_; });
  }
  next->entries.push_back(std::move(entry));
  UpdateDefault(*next);
  Publish(std::move(next));
}

void Logger::RemoveConfig(const Config::ILoggerOutputConfig& config) {
  std::lock_guard lock(writeMutex_);
  const Snapshot& current = Current();
  auto it = std::find_if(current.entries.begin(), current.entries.end(),
                         [&](const OutputConfiguration& e) { return e.config == &config; });
  // Removing a configuration that is not loaded does nothing.
  if (it == current.entries.end()) return;
  const bool disabledBuiltIn = it->disableBuiltInOutput;
  auto next = std::make_unique<Snapshot>(current);
  // The iterator belongs to the current list, so its offset is applied to the copy.
  next->entries.erase(next->entries.begin() + (it - current.entries.begin()));
  if (disabledBuiltIn) {
    bool stillDisabled = std::any_of(next->entries.begin(), next->entries.end(),
                                     [](const OutputConfiguration& e) { return e.disableBuiltInOutput; });
    bool hasBuiltIn = std::any_of(next->entries.begin(), next->entries.end(),
                                  [&](const OutputConfiguration& e) { return e.config == &builtIn_; });
    // The built-in entry returns only when the last entry disabling it has gone. With two such
    // entries, removing one changes nothing here. It comes back at the end of the list.
    if (!stillDisabled && !hasBuiltIn) {
      OutputConfiguration builtIn;
      if (ProcessConfig(builtIn_, *next, builtIn)) next->entries.push_back(std::move(builtIn));
    }
  }
  UpdateDefault(*next);
  Publish(std::move(next));
}

const Config::ILoggerOutputConfig* Logger::DefaultOutputConfiguration() const {
  const Snapshot& s = Current();
  return s.defaultIndex < s.entries.size() ? s.entries[s.defaultIndex].config : nullptr;
}

std::vector<Logger::OutputConfiguration> Logger::Entries() const { return Current().entries; }

std::int16_t Logger::MatchRule(const OutputConfiguration& e, CallCategories& cats) const {
  if (!cats.derived()) {
    // While automatic categories are off, no rule applies and an entry's severity mask alone
    // decides. The name is not parsed either.
    if (!AutogenerateCategories()) return kNoRule;
    cats.Derive();
  }
  if (cats.size() == 0) return kNoRule;
  // Rules form the outer loop because their order, most specific first, must decide. For a call in
  // "Norvel.Assets.Load", a rule for "Norvel.Assets" wins over one for "Norvel", although the
  // caller's categories run shortest first.
  for (std::size_t r = 0; r < e.sortedCategories.size(); ++r) {
    for (std::size_t i = 0; i < cats.size(); ++i)
      if (e.sortedCategories[r].category == cats[i]) return static_cast<std::int16_t>(r);
  }
  return kNoRule;
}

constinit thread_local Logger::SiteRules Logger::tSites_[Logger::kSiteSlots] = {};

// Returns this thread's slot for the calling function, clearing it when it belongs to another
// function, list or switch setting. A null result means there is no name to key on, and RuleFor
// then matches without remembering.
Logger::SiteRules* Logger::SiteFor(const Snapshot& s, const SourceLocation* where) const {
  if (!where) return nullptr;
  const char* fn = where->function_name();
  if (!fn) return nullptr;
  // A site is its function's name, one string in the binary, so its address names it.
  SiteRules& site = tSites_[(reinterpret_cast<std::uintptr_t>(fn) >> 4) % kSiteSlots];
  const bool autogenerate = AutogenerateCategories();
  if (site.function != fn || site.generation != s.generation || site.autogenerate != autogenerate) {
    site.function = fn;
    site.generation = s.generation;
    site.autogenerate = autogenerate;
    std::fill(std::begin(site.rule), std::end(site.rule), kUnknown);
  }
  return &site;
}

std::int16_t Logger::RuleFor(const Snapshot& s, std::size_t entry, SiteLookup& lookup,
                             CallCategories& cats) const {
  if (!lookup.looked) {
    lookup.site = SiteFor(s, lookup.where);
    lookup.looked = true;
  }
  SiteRules* site = lookup.site;
  const OutputConfiguration& e = s.entries[entry];
  // Entries past the remembered eight and rule lists too long for a 16-bit index bypass the slot
  // and are matched on each call.
  if (!site || entry >= kSiteEntries || e.sortedCategories.size() > std::size_t(INT16_MAX))
    return MatchRule(e, cats);
  std::int16_t& known = site->rule[entry];
  // kNoRule is stored too, so a function that matches nothing is not searched for again under the
  // same list.
  if (known == kUnknown) known = MatchRule(e, cats);
  return known;
}

bool Logger::CanDisplayLog(std::uint32_t priority, Severity severity, const SourceLocation* where) const {
  const Snapshot& s = Current();
  // With no default entry there is no filter to ask, so the line counts as displayable.
  if (s.defaultIndex >= s.entries.size()) return true;
  CallCategories cats(where);
  SiteLookup site{where};
  return Accepts(s, s.defaultIndex, priority, severity, site, cats);
}

bool Logger::CanDisplayLog(const Config::ILoggerOutputConfig& config, std::uint32_t priority,
                           Severity severity, const SourceLocation* where) const {
  const Snapshot& s = Current();
  for (std::size_t k = 0; k < s.entries.size(); ++k) {
    if (s.entries[k].config == &config) {
      CallCategories cats(where);
      SiteLookup site{where};
      return Accepts(s, k, priority, severity, site, cats);
    }
  }
  return true;
}

void Logger::Log(std::string_view message, std::uint32_t priority, Severity severity, LogContext context,
                 const SourceLocation* where) {
  // The whole call works on this one list, even if an output adds or removes a configuration while
  // writing. Replaced lists are kept, so the reference stays valid.
  const Snapshot& s = Current();
  // Shared by all entries of the loop, so the function name is parsed at most once however many of
  // them have rules.
  CallCategories cats(where);
  SiteLookup site{where};
  for (std::size_t k = 0; k < s.entries.size(); ++k) {
    if (!Accepts(s, k, priority, severity, site, cats)) continue;
    const OutputConfiguration& e = s.entries[k];
    if (context.IsNull())
      e.output->Log(message, priority, severity);
    else
      e.output->Log(message, priority, severity, context);
  }
}

void Logger::Log(const MessageBuilder& builder, std::uint32_t priority, Severity severity,
                 LogContext context) {
  const Snapshot& s = Current();
  // Points at the call site stored inside the builder, which the caller keeps alive for the whole
  // call.
  CallCategories cats(&builder.where());
  SiteLookup site{&builder.where()};
  for (std::size_t k = 0; k < s.entries.size(); ++k) {
    if (!Accepts(s, k, priority, severity, site, cats)) continue;
    const OutputConfiguration& e = s.entries[k];
    const std::string text = builder();
    if (context.IsNull())
      e.output->Log(text, priority, severity);
    else
      e.output->Log(text, priority, severity, context);
  }
}

void Logger::LogFormat(const MessageArgs& args, std::uint32_t priority, Severity severity, LogContext context,
                       const SourceLocation* where) {
  const Snapshot& s = Current();
  CallCategories cats(where);
  SiteLookup site{where};
  for (std::size_t k = 0; k < s.entries.size(); ++k) {
    if (!Accepts(s, k, priority, severity, site, cats)) continue;
    const OutputConfiguration& e = s.entries[k];
    // Formatting waits until an entry has accepted the line, so a filtered line costs no
    // formatting; two accepting entries format it twice.
    const std::string text = args.GetMessage();
    if (context.IsNull())
      e.output->Log(text, priority, severity);
    else
      e.output->Log(text, priority, severity, context);
  }
}

}  // namespace Norvel::FilteredLogger
