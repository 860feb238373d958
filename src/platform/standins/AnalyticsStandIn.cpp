/*
 * Turns analytics calls that arrive through the Java bridge into JSON lines on disk, subject to
 * the player's consent. A logEvent call checks its arguments, turns its bundle into a JSON array
 * and hands it to Record, which appends, holds or counts the line according to the state in
 * Gate(). SetConsent then settles what was held and steers later events. The gate's mutex is taken
 * before the file mutex where both are needed, so code holding the file mutex must not touch the
 * gate. Identifier requests bypass the gate and are answered after a delay by a named message.
 */
#include "platform/standins/AnalyticsStandIn.h"

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Json.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "platform/android/JavaClassRegistry.h"

#include "platform/android/MessageReceiver.h"
#include "platform/standins/Later.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>

namespace platform::standins {

namespace jni = platform::android;

namespace {

// Shared by Append and ReadEvents, so a reader in this process never sees half of a batch.
std::mutex& FileMutex() {
  static std::mutex m;
  return m;
}

// The alternative held by the variant picks the label: an int32 7 becomes {"type": "int", "value":
// 7}, an int64 7 gets "long". Kinds without a branch of their own keep their type name but lose
// their value to null.
nlohmann::json TypedValue(const jni::JavaValue& v) {
  nlohmann::json out;
  std::visit(
      [&](const auto& x) {
        using V = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<V, bool>)
          out = {{"type", "boolean"}, {"value", x}};
        else if constexpr (std::is_same_v<V, std::int32_t>)
          out = {{"type", "int"}, {"value", x}};
        else if constexpr (std::is_same_v<V, std::int64_t>)
          out = {{"type", "long"}, {"value", x}};
        else if constexpr (std::is_same_v<V, float>)
          out = {{"type", "float"}, {"value", x}};
        else if constexpr (std::is_same_v<V, double>)
          out = {{"type", "double"}, {"value", x}};
        else if constexpr (std::is_same_v<V, std::string>)
          out = {{"type", "String"}, {"value", x}};
        else
          out = {{"type", v.TypeName()}, {"value", nullptr}};
      },
      v.variant());
  return out;
}

// Events wait here until the player's analytics consent is known: the file only ever holds events the
// player allowed.
struct ConsentGate {
  // Guards all the other fields; each access in this file takes it first.
  std::mutex mutex;
  AnalyticsStandIn::Consent consent = AnalyticsStandIn::Consent::Unknown;
  std::vector<std::string> held;  // JSON lines, in order
  std::map<std::string, std::string> userProperties;
  int dropped = 0;
};
ConsentGate& Gate() {
  static ConsentGate g;
  return g;
}

// Opens the file in append mode for each batch, so lines from earlier runs stay. The stream is
// declared after the lock and is therefore flushed and closed before the mutex is released.
void Append(const std::vector<std::string>& lines) {
  if (engine::Application::persistentKeptInMemory()) return;  // the run has said its folder is unwritable
  std::lock_guard lock(FileMutex());
  const auto file = AnalyticsStandIn::EventsFile();
  std::error_code ec;
  // The error_code form does not throw; if the folder cannot be made, opening the file fails and
  // the warning below reports it.
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::app);
  for (const auto& text : lines)
    if (out) out << text << '\n';
  if (!out) engine::Console::Warning("Analytics stand-in: could not append to " + file.string());
}

std::string WallClockUtc() {
  // Seconds and milliseconds come from this one reading, so they cannot belong to different
  // instants: 1500 ms after the epoch gives 1970-01-01T00:00:01.500Z.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];  // room for any int the fields hold
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

// The line is built, with its times, before consent is looked at, so a held event keeps the moment
// it was logged rather than the moment it was written.
void Record(const std::string& name, const nlohmann::json& parameters) {
  nlohmann::json line = {{"name", name},
                         {"parameters", parameters},
                         {"time", engine::Time::realtimeSinceStartup()},
                         {"wallTime", WallClockUtc()},
                         {"runId", AnalyticsStandIn::RunId()}};
  const std::string text = line.dump();
  AnalyticsStandIn::Consent consent;
  {
    // Written under the gate's lock, so a line never overtakes the held ones being written.
    std::lock_guard lock(Gate().mutex);
    // Copied so that the console message below matches the decision made here, even if consent
    // changes once the lock is released.
    consent = Gate().consent;
    if (consent == AnalyticsStandIn::Consent::Unknown) Gate().held.push_back(text);
    if (consent == AnalyticsStandIn::Consent::Refused) ++Gate().dropped;
    if (consent == AnalyticsStandIn::Consent::Granted) Append({text});
  }
  switch (consent) {
    case AnalyticsStandIn::Consent::Granted:
      engine::Console::Info("Analytics: " + text);
      break;
    case AnalyticsStandIn::Consent::Unknown:
      engine::Console::Info("Analytics: held until the analytics consent is decided: " + name);
      break;
    case AnalyticsStandIn::Consent::Refused:
      engine::Console::Info("Analytics: not recorded (analytics consent refused): " + name);
      break;
  }
}

// Answers of the identifier requests, delivered by name to the analytics receiver object.
void AnswerLater(std::string method, std::string value) {
  // The strings are moved into the closure because they must outlive this call. Whether the
  // runtime exists is checked when the delay has passed, and without one the answer is dropped.
  RunLater(AnalyticsStandIn::kAnswerDelaySeconds, [method = std::move(method), value = std::move(value)] {
    if (engine::Runtime::Exists())  // no scene, no receiver
      platform::android::DeliverMessage(AnalyticsStandIn::kReceiverObject, method, value);
  });
}

// Each draw yields one character, so 16 digits means 16 characters, not 16 bytes. The remainder
// favours no digit, because 16 divides the generator's 64-bit range evenly.
std::string RandomHex(std::size_t digits) {
  std::random_device device;
  std::mt19937_64 generator(device());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < digits; ++i) out.push_back(kHex[generator() % 16]);
  return out;
}

}  // namespace

// The parameter type of each put method fixes the type stored and later logged: putLong with 5 is
// recorded as "long", not "int". The handlers capture this, so they must not be called after the
// bundle is gone.
BundleStandIn::BundleStandIn() : JavaInstance(kClassName) {
  AddMethod("putString", [this](std::string k, std::string v) { Put(k, std::move(v)); });
  AddMethod("putInt", [this](std::string k, std::int32_t v) { Put(k, v); });
  AddMethod("putLong", [this](std::string k, std::int64_t v) { Put(k, v); });
  AddMethod("putFloat", [this](std::string k, float v) { Put(k, v); });
  AddMethod("putDouble", [this](std::string k, double v) { Put(k, v); });
  AddMethod("putBoolean", [this](std::string k, bool v) { Put(k, v); });
  AddMethod("size", [this]() { return static_cast<std::int32_t>(size()); });
  AddMethod("containsKey", [this](std::string k) {
    std::lock_guard lock(entriesMutex_);
    for (const auto& e : entries_)
      if (e.first == k) return true;
    return false;
  });
}

// Replacing in place keeps the order: a=1, b=2, a=3 leaves a=3, b=2. The new value may have
// another type than the old one. The search is linear.
void BundleStandIn::Put(const std::string& key, jni::JavaValue value) {
  std::lock_guard lock(entriesMutex_);
  for (auto& e : entries_) {
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(key, std::move(value));
}

std::size_t BundleStandIn::size() const {
  std::lock_guard lock(entriesMutex_);
  return entries_.size();
}

// Builds an independent copy under the lock, so later puts do not alter an event already logged.
nlohmann::json BundleStandIn::ToJson() const {
  std::lock_guard lock(entriesMutex_);
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [key, value] : entries_) {
    nlohmann::json e = TypedValue(value);
    e["key"] = key;
    out.push_back(std::move(e));
  }
  return out;
}

std::filesystem::path AnalyticsStandIn::EventsFile() {
  return engine::Application::persistentDataPath() / "Analytics" / "events.jsonl";
}

void AnalyticsStandIn::Register() {
  jni::JavaClassDef bundle;
  // The explicit conversion makes the lambda return a pointer to the base class instead of to
  // BundleStandIn.
  bundle.Constructor([]() { return std::shared_ptr<jni::JavaInstance>(std::make_shared<BundleStandIn>()); });
  jni::JavaClassRegistry::Register(BundleStandIn::kClassName, std::move(bundle));

  jni::JavaClassDef plugin;
  // Takes the raw argument list because the parameters are optional; the count and types are
  // therefore checked by hand.
  plugin.Static("logEvent", [](jni::JavaArgs args) -> jni::JavaResult {
    if (args.empty() || args.size() > 2)
      return jni::JavaResult::Error(jni::JavaErrorKind::BadArguments,
                                    "logEvent takes (String name) or (String name, Bundle parameters), got " +
                                        std::to_string(args.size()) + " arguments");
    auto name = args[0].As<std::string>();
    if (!name || name->empty())
      return jni::JavaResult::Error(
          jni::JavaErrorKind::BadArguments,
          "logEvent: the event name must be a non-empty String, got " + args[0].Describe());
    nlohmann::json parameters = nlohmann::json::array();
    // A null bundle counts as no parameters, so the event is recorded with an empty array.
    if (args.size() == 2 && !args[1].IsNull()) {
      // Two steps can fail here: the argument may not be a Java object, or the object may not be a
      // bundle. Both end in the same error.
      auto object = args[1].As<jni::AndroidJavaObject>();
      auto bundleObject = object ? object->As<BundleStandIn>() : nullptr;
      if (!bundleObject)
        return jni::JavaResult::Error(
            jni::JavaErrorKind::BadArguments,
            "logEvent: the parameters must be an android.os.Bundle, got " + args[1].Describe());
      parameters = bundleObject->ToJson();
    }
    Record(*name, parameters);
    return jni::JavaResult();
  });
  // Properties are kept whatever the consent is, and they are not added to event lines.
  plugin.Static("setUserProperty", [](std::string name, std::string value) {
    {
      std::lock_guard lock(Gate().mutex);
      Gate().userProperties[name] = value;
    }
    engine::Console::Info("Analytics: user property " + name + " = " + value);
  });
  plugin.Static("setConsent", [](bool granted) { SetConsent(granted); });
  plugin.Static("getAppInstanceId", []() { AnswerLater(kAppInstanceIdMethod, AppInstanceId()); });
  plugin.Static("getFirebaseInstallationAuthToken",
                []() { AnswerLater(kInstallationTokenMethod, InstallationToken()); });
  jni::JavaClassRegistry::Register(kClassName, std::move(plugin));
}

void AnalyticsStandIn::SetConsent(bool granted) {
  std::size_t written = 0;
  std::size_t dropped = 0;
  {
    // Held across the change of state and the writing of held lines: an event logged meanwhile on
    // another thread is either already in the batch or waits and follows it.
    std::lock_guard lock(Gate().mutex);
    Gate().consent = granted ? Consent::Granted : Consent::Refused;
    if (granted) {
      written = Gate().held.size();
      if (written) Append(Gate().held);
    } else {
      dropped = Gate().held.size();
    }
    // With three events held, a refusal adds 3 to the running total; a grant adds 0.
    Gate().dropped += static_cast<int>(dropped);
    // Emptied after either decision, so a second grant does not write the same lines again, and a
    // grant after a refusal brings nothing back.
    Gate().held.clear();
  }
  engine::Console::Info(std::string("Analytics: consent ") + (granted ? "granted" : "denied"));
  if (written) engine::Console::Info("Analytics: wrote " + std::to_string(written) + " held events");
  if (!granted)
    engine::Console::Info("Analytics: analytics consent refused; dropped " + std::to_string(dropped) +
                          " held events");
}

AnalyticsStandIn::Consent AnalyticsStandIn::CurrentConsent() {
  std::lock_guard lock(Gate().mutex);
  return Gate().consent;
}

std::size_t AnalyticsStandIn::HeldCount() {
  std::lock_guard lock(Gate().mutex);
  return Gate().held.size();
}

int AnalyticsStandIn::DroppedCount() {
  std::lock_guard lock(Gate().mutex);
  return Gate().dropped;
}

// Returns a copy, which the caller can read without the lock.
std::map<std::string, std::string> AnalyticsStandIn::UserProperties() {
  std::lock_guard lock(Gate().mutex);
  return Gate().userProperties;
}

// Leaves the events file and the process's random ids alone.
void AnalyticsStandIn::ResetConsent() {
  std::lock_guard lock(Gate().mutex);
  Gate().consent = Consent::Unknown;
  Gate().held.clear();
  Gate().userProperties.clear();
  Gate().dropped = 0;
}

// Generated on the first call and constant afterwards, so lines from one process share it and can
// be told apart in a file that spans several runs.
const std::string& AnalyticsStandIn::RunId() {
  static const std::string id = RandomHex(16);
  return id;
}

const std::string& AnalyticsStandIn::AppInstanceId() {
  static const std::string id = RandomHex(32);
  return id;
}

const std::string& AnalyticsStandIn::InstallationToken() {
  static const std::string token = "desktop-fis-" + RandomHex(40);
  return token;
}

// Removes only the bridge classes; consent, held events and properties survive a later Register.
void AnalyticsStandIn::Unregister() {
  jni::JavaClassRegistry::Unregister(kClassName);
  jni::JavaClassRegistry::Unregister(BundleStandIn::kClassName);
}

// A non-empty error does not mean an empty result: good lines are still returned beside the bad
// ones. Pass in an empty string, since messages about bad lines are appended to what it holds.
std::vector<AnalyticsStandIn::Event> AnalyticsStandIn::ReadEvents(const std::filesystem::path& file,
                                                                  std::string& error) {
  std::vector<Event> out;
  std::lock_guard lock(FileMutex());
  std::ifstream in(file);
  if (!in) {
    error = "cannot read analytics events from " + file.string();
    return out;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank lines are counted before being skipped, so reported numbers match the file.
    ++number;
    if (line.empty()) continue;
    nlohmann::json j;
    std::string parseError;
    // The order matters: the name is looked up only once the line has parsed and proved to be an
    // object that contains it.
    if (!engine::json::Parse(line, j, parseError, "an event line", {1u << 20, 32}) || !j.is_object() || !j.contains("name") || !j["name"].is_string()) {
      error +=
          (error.empty() ? "" : "; ") + file.string() + ":" + std::to_string(number) + ": not an event line";
      continue;
    }
    Event e;
    e.name = j["name"].get<std::string>();
    // From here on fields are optional: one that is missing or of the wrong type keeps the Event
    // default, such as time 0 or an empty parameter array.
    if (j.contains("parameters") && j["parameters"].is_array()) e.parameters = j["parameters"];
    if (j.contains("time") && j["time"].is_number()) e.time = j["time"].get<double>();
    if (j.contains("wallTime") && j["wallTime"].is_string()) e.wallTime = j["wallTime"].get<std::string>();
    if (j.contains("runId") && j["runId"].is_string()) e.runId = j["runId"].get<std::string>();
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace platform::standins
