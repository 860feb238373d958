/*
 * Plays the plug-in behind the Java bridge: program calls arrive at one registered object, and
 * results go back as named callbacks. A successful initialize has to come before fetch. A fetch
 * starts its transfer at once, takes the result when the answer delay is over, parses it, stores
 * the pairs and only then announces success, so getRemoteConfigs called from that callback sees
 * the new values. Bridge calls, late answers and the static test functions share one state under
 * one mutex.
 */
#include "platform/standins/RemoteConfigStandIn.h"

#include "engine/core/Console.h"
#include "engine/core/Json.h"
#include "engine/core/LogText.h"
#include "engine/core/Runtime.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/android/JavaInstance.h"
#include "platform/android/MessageReceiver.h"
#include "platform/http/CoreWebClient.h"
#include "platform/standins/EngineClockAnswer.h"
#include "platform/standins/Later.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::standins {

namespace jni = platform::android;

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// The mutex is not recursive, so callbacks are sent and answers scheduled only after it is
// released: with no delay, a receiver could run at once and call back into a method that locks it.
struct PluginState {
  std::mutex mutex;
  RemoteConfigOptions options;
  Values values;
  int minimumFetchIntervalSeconds = 3600;
  bool initialized = false;
  bool hasFetched = false;
  double lastFetchTime = 0;  // engine real time of the last successful read
  int sourceReads = 0;
};
// Created on first use, so no initialisation order between source files matters.
PluginState& State() {
  static PluginState s;
  return s;
}

void Answer(const char* method) {
  // Delivered by name, as the device's plug-in does; nobody listening is reported by the bridge.
  if (!engine::Runtime::Exists()) return;  // no scene, no receiver
  if (engine::MainThreadQueue::IsMainThread())
    jni::DeliverMessage(RemoteConfigStandIn::kReceiverObject, method, "");
  else
    jni::SendMessage(std::string(RemoteConfigStandIn::kReceiverObject), method, "");
}

// When `ok` is false, `error` holds the reason and `text` is not used.
struct ReadResult {
  bool ok = false;
  std::string text;
  std::string error;
};

// rfind with position 0 tests only the start of the text. The match is case-sensitive, and
// whatever fails it is treated as a file path.
bool IsHttp(const std::string& source) {
  return source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0;
}

ReadResult ReadFile(const std::string& path) {
  ReadResult r;
  r.ok = engine::json::ReadText(path, r.text, r.error, RemoteConfigStandIn::kMaxSourceBytes);
  return r;
}

// Collects a flat object's members in their order, in one pass: a key given twice keeps its first place
// and takes the later value, as a JSON object does. Arrays and objects as values are refused.
class FlatObjectReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  using Values = std::vector<std::pair<std::string, std::string>>;
  Values values;
  std::string error;

  // Values become text here: true gives "true", 7 gives "7", null gives "null".
  bool null() override { return Scalar("null"); }
  bool boolean(bool v) override { return Scalar(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return Scalar(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Scalar(std::to_string(v)); }
  // The number is written out again from its parsed value, not copied from the source, so 1.50
  // becomes "1.5".
  bool number_float(number_float_t v, const string_t&) override { return Scalar(nlohmann::json(v).dump()); }
  bool string(string_t& v) override { return Scalar(std::move(v)); }
  bool binary(binary_t&) override { return Scalar("null"); }
  bool start_object(std::size_t) override { return Open(); }
  // Only the outer object gets this far, because Open refuses nested ones; depth_ goes from 1 back
  // to 0.
  bool end_object() override {
    --depth_;
    return true;
  }
  // Every array is refused. The depth only picks the message: a top-level array is no object, an
  // inner one is reported with its key.
  bool start_array(std::size_t) override {
    if (depth_ == 0) return NotAnObject();
    return Open();
  }
  bool end_array() override { return true; }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  // Called for syntax errors only. A handler that returns false stops the parse without coming
  // here, so the message it set stays.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    error = "the remote values are not valid JSON (at byte " + std::to_string(position) + ")";
    return false;
  }
  bool sawObject() const { return sawObject_; }

 private:
  // Accepts the first top-level object and nothing below it. For {"a":{"b":1}} the inner call
  // finds depth 1 and names "a", which key() stored just before.
  bool Open() {
    if (depth_ == 0 && !sawObject_) {
      sawObject_ = true;
      ++depth_;
      return true;
    }
    if (depth_ == 0) return NotAnObject();
    error = "the remote value '" + key_ + "' is not a single value (the values must be a flat object)";
    return false;
  }
  bool NotAnObject() {
    error = "the remote values are not a JSON object";
    return false;
  }
  // index_ maps each key to its position in `values`, so the size is taken before the append.
  // {"a":1,"b":2,"a":3} gives a=3, b=2.
  bool Scalar(std::string text) {
    if (depth_ == 0) return NotAnObject();
    auto [it, added] = index_.try_emplace(key_, values.size());
    if (added)
      values.emplace_back(key_, std::move(text));
    else
      values[it->second].second = std::move(text);
    return true;
  }
  int depth_ = 0;
  bool sawObject_ = false;
  std::string key_;
  std::unordered_map<std::string, std::size_t> index_;
};

// The methods capture copies, so a list already handed out keeps its contents when a later fetch
// replaces the stored values.
std::shared_ptr<jni::JavaInstance> MakeList(const Values& values) {
  auto list = std::make_shared<jni::JavaInstance>("java.util.List");
  list->AddMethod("size", [n = static_cast<std::int32_t>(values.size())]() { return n; });
  list->AddMethod("get", [values](std::int32_t index) -> jni::JavaResult {
    if (index < 0 || static_cast<std::size_t>(index) >= values.size())
      return jni::JavaResult::Error("index " + std::to_string(index) + " is outside the list of " +
                                    std::to_string(values.size()));
    auto entry = std::make_shared<jni::JavaInstance>("com.tarvik.sdk.firebaseremoteconfig.RemoteConfigEntry");
    entry->SetFieldValue("key", values[static_cast<std::size_t>(index)].first);
    entry->SetFieldValue("value", values[static_cast<std::size_t>(index)].second);
    return jni::JavaValue(jni::AndroidJavaObject(entry));
  });
  return list;
}

// How long a due answer may still wait for its transfer.
std::chrono::milliseconds TransferWait(const RemoteConfigOptions& options) {
  // One second more than the client's own timeout, so that its error can arrive before the general
  // "no answer" one. The default 10000 ms gives 11000 ms, counted from the due time.
  return std::chrono::milliseconds(options.httpTimeoutMs + 1000);
}

// Takes the transfer's result at its due time. A headless run, whose clock moves a fixed step per frame,
// waits for it there so that the answer comes at the same frame every run; a windowed run never blocks
// its frame: it looks again each frame until the transfer ends or `deadline` passes.
void Deliver(std::shared_ptr<std::future<ReadResult>> result, std::shared_ptr<Norvel::Web::CoreWebClient> client,
             RemoteConfigOptions options, std::chrono::steady_clock::time_point deadline) {
  ReadResult read;
  const bool onMainThread = engine::MainThreadQueue::IsMainThread();
  // Without an engine there is no next frame to look again in, so that case has to wait here too.
  const bool waitHere = !engine::Runtime::Exists() || !onMainThread || AnswersOnEngineClock();
  // A zero wait only polls. The future gives its result once, so get() is called on one path and
  // nothing reads it afterwards.
  if (result->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    read = result->get();
  } else if (!waitHere && std::chrono::steady_clock::now() < deadline) {
    // The deadline is passed on unchanged, so repeated looks do not extend it. Capturing the
    // client keeps it alive while the transfer runs.
    AnswerAfterEngineSeconds(0, [result = std::move(result), client = std::move(client), options, deadline] {
      Deliver(result, client, options, deadline);
    });
    return;
  } else if (waitHere && result->wait_until(deadline) == std::future_status::ready) {
    read = result->get();
  } else {
    read = {false, {}, "no answer from " + engine::logtext::Escape(options.source)};
  }
  Values values;
  std::string error = read.error;
  // Text that arrives but does not parse counts as a failed fetch. Failures leave the stored
  // values and the last fetch time as they were.
  if (read.ok && !RemoteConfigStandIn::ParseValues(read.text, values, error)) read.ok = false;
  if (!read.ok) {
    engine::Console::Warning("RemoteConfig: fetch failed: " + error);
    Answer("OnFetchFailed");
    return;
  }
  {
    // The block ends the lock before Answer, whose receiver may ask for the values straight away.
    std::lock_guard lock(State().mutex);
    State().values = std::move(values);
    State().hasFetched = true;
    State().lastFetchTime = engine::Time::realtimeSinceStartup();
    ++State().sourceReads;
  }
  Answer("OnFetchSucceeded");
}

// The options are copied once, so a later Configure does not affect a fetch already under way.
void Fetch() {
  RemoteConfigOptions options;
  bool cached = false;
  {
    std::lock_guard lock(State().mutex);
    options = State().options;
    const double now = engine::Time::realtimeSinceStartup();
    // With an interval of 3600 and a success at 100 s, a fetch at 3699 s is answered from the
    // store and one at 3700 s reads again.
    cached = State().hasFetched && now - State().lastFetchTime < State().minimumFetchIntervalSeconds;
  }
  if (cached) {
    RunLater(options.answerDelaySeconds, [] { Answer("OnFetchSucceeded"); });
    return;
  }
  // The transfer starts now; its answer is taken at the due time on the engine clock, waiting for it
  // there if need be, so that the callback comes at the same frame in every run.
  auto result = std::make_shared<std::future<ReadResult>>();
  auto client = std::make_shared<Norvel::Web::CoreWebClient>();
  if (options.source.empty()) {
    std::promise<ReadResult> p;
    p.set_value({false, {}, "no source is set (--remote-config FILE or URL)"});
    *result = p.get_future();
  } else if (IsHttp(options.source)) {
    // Shared because the callback can run after this function has returned.
    auto promise = std::make_shared<std::promise<ReadResult>>();
    *result = promise->get_future();
    client->SetTimeout(options.httpTimeoutMs);
    const bool started =
        client->SendAsync({.url = options.source}, [promise](const Norvel::Web::WebResult& r) {
          if (r.Succeeded())
            promise->set_value({true, r.response.body, {}});
          else
            promise->set_value(
                {false, {}, r.error ? r.error->message : std::string("the request was cancelled")});
        });
    // A request that did not start gets a new, already filled future, so its failure still arrives
    // after the usual delay.
    if (!started) {
      std::promise<ReadResult> p;
      p.set_value(
          {false, {}, client->LastError() ? client->LastError()->message : "the request did not start"});
      *result = p.get_future();
    }
  } else {
    std::promise<ReadResult> p;
    // The file is read here, on the calling thread; only the answer is delayed.
    p.set_value(ReadFile(options.source));
    *result = p.get_future();
  }
  RunLater(options.answerDelaySeconds, [result, client, options] {
    Deliver(result, client, options, std::chrono::steady_clock::now() + TransferWait(options));
  });
}

}  // namespace

// Looks only at the kind of file, without opening it, since opening a fifo can block. An empty
// source passes and fails at its fetch.
bool RemoteConfigStandIn::CheckSource(const std::string& source, std::string& error) {
  if (source.empty() || IsHttp(source)) return true;
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return true;  // a missing file fails its fetch, as before
  if (S_ISREG(st.st_mode)) return true;
  error = "'" + source + "' is not a regular file" + (S_ISDIR(st.st_mode) ? " (it is a folder)" : "") +
          "; name a JSON file or an http(s) address";
  return false;
}

// Size and depth are checked before parsing. `values` is replaced only on success; "{}" succeeds
// and leaves it empty.
bool RemoteConfigStandIn::ParseValues(const std::string& json, Values& values, std::string& error) {
  if (!engine::json::WithinBounds(json, error, "the remote values", {kMaxSourceBytes, kMaxSourceDepth}))
    return false;
  FlatObjectReader reader;
  const bool parsed = nlohmann::json::sax_parse(json, &reader);
  if (!parsed || !reader.sawObject()) {
    error = reader.error.empty() ? "the remote values are not a JSON object" : reader.error;
    return false;
  }
  values = std::move(reader.values);
  return true;
}

void RemoteConfigStandIn::Register() {
  auto plugin = std::make_shared<jni::JavaInstance>(std::string(kClassName));
  plugin->AddMethod("initialize", [](std::int32_t minimumFetchIntervalSeconds) {
    bool fail = false;
    double delay = 0;
    {
      std::lock_guard lock(State().mutex);
      State().minimumFetchIntervalSeconds = minimumFetchIntervalSeconds;
      // Set during the call, not with the callback, so a fetch made before OnInitializeSucceeded
      // arrives is accepted. A failing initialize also undoes an earlier success.
      State().initialized = !State().options.failInitialization;
      fail = State().options.failInitialization;
      delay = State().options.answerDelaySeconds;
    }
    RunLater(delay, [fail] { Answer(fail ? "OnInitializeFailed" : "OnInitializeSucceeded"); });
  });
  plugin->AddMethod("fetch", []() -> jni::JavaResult {
    bool initialized = false;
    double delay = 0;
    {
      std::lock_guard lock(State().mutex);
      initialized = State().initialized;
      delay = State().options.answerDelaySeconds;
    }
    if (!initialized) {
      engine::Console::Warning("RemoteConfig: fetch before a successful initialize");
      RunLater(delay, [] { Answer("OnFetchFailed"); });
      return jni::JavaResult();
    }
    Fetch();
    return jni::JavaResult();
  });
  plugin->AddMethod("getRemoteConfigs", []() {
    std::lock_guard lock(State().mutex);
    return jni::AndroidJavaObject(MakeList(State().values));
  });
  jni::JavaClassDef def;
  def.Static("getInstance", [plugin]() { return jni::AndroidJavaObject(plugin); });
  jni::JavaClassRegistry::Register(std::string(kClassName), std::move(def));
}

// Stored values and the fetch time stay, so a new source is not read until the minimum interval
// has passed or Reset is called.
void RemoteConfigStandIn::Configure(const RemoteConfigOptions& options) {
  std::lock_guard lock(State().mutex);
  State().options = options;
}

RemoteConfigOptions RemoteConfigStandIn::Options() {
  std::lock_guard lock(State().mutex);
  return State().options;
}

// Also restores the default options and requires a new initialize. Fields are reset one by one
// because a mutex cannot be assigned.
void RemoteConfigStandIn::Reset() {
  std::lock_guard lock(State().mutex);
  State().options = {};
  State().values.clear();
  State().minimumFetchIntervalSeconds = 3600;
  State().initialized = false;
  State().hasFetched = false;
  State().lastFetchTime = 0;
  State().sourceReads = 0;
}

// Grows only when values were read, parsed and stored; failed fetches do not count.
int RemoteConfigStandIn::SourceReads() {
  std::lock_guard lock(State().mutex);
  return State().sourceReads;
}

}  // namespace platform::standins
