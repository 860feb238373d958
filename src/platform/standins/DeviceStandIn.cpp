/*
 * Answers Java bridge calls about installed packages, screen metrics and started intents from one
 * shared state behind a mutex. Register publishes an activity object and an intent constructor;
 * the activity's methods read the state when called, so a later Configure or Reset also reaches
 * objects already handed out. startActivity adds to the same state, and StartedActivities copies
 * that list out.
 */
#include "platform/standins/DeviceStandIn.h"

#include "engine/core/Console.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/android/JavaInstance.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace platform::standins {

namespace jni = platform::android;

namespace {
struct DeviceState {
  std::mutex mutex;
  DeviceOptions options;
  std::vector<std::string> started;
};
DeviceState& State() {
  static DeviceState s;
  return s;
}

std::shared_ptr<jni::JavaInstance> MakeIntent(std::string action) {
  auto intent = std::make_shared<jni::JavaInstance>(std::string(DeviceStandIn::kIntentClass));
  // The action is kept twice: startActivity reads the field, while bridge callers can use
  // getAction.
  intent->SetFieldValue("action", action);
  intent->AddMethod("getAction", [action]() { return action; });
  return intent;
}

std::shared_ptr<jni::JavaInstance> MakeActivity() {
  auto activity = std::make_shared<jni::JavaInstance>(std::string(DeviceStandIn::kActivityClass));
  activity->AddMethod("getPackageManager", []() {
    auto pm = std::make_shared<jni::JavaInstance>("android.content.pm.PackageManager");
    pm->AddMethod("getLaunchIntentForPackage", [](std::string package) -> jni::JavaResult {
      // Held until the intent is built, which works because MakeIntent does not lock; taking this
      // mutex twice on one thread is undefined.
      std::lock_guard lock(State().mutex);
      const auto& installed = State().options.installedPackages;
      // Names must match exactly; a package that is not listed gives a Java null, not an error.
      if (std::find(installed.begin(), installed.end(), package) == installed.end())
        return jni::JavaValue(nullptr);
      return jni::JavaValue(MakeIntent("android.intent.action.MAIN"));
    });
    return jni::AndroidJavaObject(pm);
  });
  activity->AddMethod("getDisplayMetrics", []() -> jni::JavaResult {
    DeviceOptions o;
    {
      // One copy under the lock keeps width, height and dpi from the same configuration even if
      // Configure runs meanwhile.
      std::lock_guard lock(State().mutex);
      o = State().options;
    }
    if (!o.displayMetricsReadable) return jni::JavaResult::Error("the display metrics are not available");
    auto metrics = std::make_shared<jni::JavaInstance>("android.util.DisplayMetrics");
    metrics->SetFieldValue("widthPixels", o.widthPixels);
    metrics->SetFieldValue("heightPixels", o.heightPixels);
    metrics->SetFieldValue("xdpi", o.xdpi);
    metrics->SetFieldValue("ydpi", o.ydpi);
    return jni::JavaValue(jni::AndroidJavaObject(metrics));
  });
  activity->AddMethod("startActivity", [](jni::AndroidJavaObject intent) -> jni::JavaResult {
    // An intent is recognised by its "action" field, not by its class. The null test comes first
    // because instance() is dereferenced next; a rejected call records nothing.
    if (intent.IsNull() || !intent.instance()->FieldValue("action"))
      return jni::JavaResult::Error(jni::JavaErrorKind::BadArguments, "startActivity needs an Intent");
    // An action that does not read as a string becomes empty and is still recorded as a start.
    const std::string action = intent.instance()->FieldValue("action")->As<std::string>().value_or("");
    {
      // The inner scope releases the lock before the console is called.
      std::lock_guard lock(State().mutex);
      State().started.push_back(action);
    }
    engine::Console::Info("Device: started " + action);
    return jni::JavaResult();
  });
  return activity;
}
}  // namespace

void DeviceStandIn::Register() {
  jni::JavaClassDef activity;
  // Registering again builds a new activity over the same state, so options and recorded starts
  // survive.
  activity.StaticField("currentActivity", jni::AndroidJavaObject(MakeActivity()));
  jni::JavaClassRegistry::Register(std::string(kActivityClass), std::move(activity));
  jni::JavaClassDef intent;
  intent.Constructor([](std::string action) { return MakeIntent(std::move(action)); });
  jni::JavaClassRegistry::Register(std::string(kIntentClass), std::move(intent));
}

void DeviceStandIn::Configure(const DeviceOptions& options) {
  std::lock_guard lock(State().mutex);
  State().options = options;
}

DeviceOptions DeviceStandIn::Options() {
  std::lock_guard lock(State().mutex);
  return State().options;
}

std::vector<std::string> DeviceStandIn::StartedActivities() {
  std::lock_guard lock(State().mutex);
  return State().started;
}

void DeviceStandIn::Reset() {
  std::lock_guard lock(State().mutex);
  State().options = {};
  State().started.clear();
}

}  // namespace platform::standins
