// The Java bridge: typed static and instance calls on registered stand-ins, construction, fields,
// proxies called back from Java threads, and the errors of everything that is not there.
#include "support/TestRuntime.h"

#include "platform/android/JavaBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using test_support::ConsoleCapture;

using namespace platform::android;

namespace {

// A stand-in in the shape the publisher's plug-ins have: a singleton from a static getter, instance methods,
// a static field naming a callback object, and a listener it calls back.
class PluginStandIn : public JavaInstance {
 public:
  PluginStandIn() : JavaInstance("com.test.Plugin") {
    AddMethod("initialize", [this](std::int32_t seconds) { interval = seconds; });
    // The parameter types fix what a call may pass: the 64-bit count also takes an int, and too
    // few arguments are refused before the body runs. The ratio prints with six decimals, 0.5 as
    // 0.500000.
    AddMethod("describe", [](std::string name, std::int64_t count, double ratio, bool flag) {
      return name + ":" + std::to_string(count) + ":" + std::to_string(ratio) + ":" + (flag ? "y" : "n");
    });
    AddMethod("join", [](JavaStringArray parts) {
      std::string s;
      for (auto& p : parts) s += p;
      return s;
    });
    AddMethod("setListener", [this](AndroidJavaObject l) { listener = l; });
    AddMethod("fail",
              []() -> JavaResult { return JavaResult::Error("java.lang.IllegalStateException: not ready"); });
    // An exception thrown here does not escape to the caller; the bridge turns it into an
    // Exception result that carries its text.
    AddMethod("throws", []() -> int { throw std::runtime_error("boom"); });
    SetFieldValue("version", 7);
  }
  std::int32_t interval = 0;
  AndroidJavaObject listener;
};

// The getter holds the shared pointer, so each call returns the same object the test inspects, and
// the definition keeps it alive. The constructor builds a plain JavaInstance with just a name
// field, without the plug-in's methods.
JavaClassDef PluginClass(std::shared_ptr<PluginStandIn> instance) {
  JavaClassDef def;
  def.Static("getInstance", [instance] { return instance; })
      .Static("twice", [](std::int32_t v) { return v * 2; })
      .Static("tenBillion", []() -> std::int64_t { return 10'000'000'000; })
      .StaticField("callbackObjectName", "PluginCallbacks")
      .Constructor([](std::string name) {
        auto o = std::make_shared<JavaInstance>("com.test.Plugin");
        o->SetFieldValue("name", name);
        return o;
      });
  return def;
}

}  // namespace

TEST(JavaBridge, StaticAndInstanceCallsCarryTypedValues) {
  auto plugin = std::make_shared<PluginStandIn>();
  ScopedJavaClass registered("com.test.Plugin", PluginClass(plugin));
  AndroidJavaClass cls("com.test.Plugin");

  EXPECT_EQ(cls.CallStatic<int>("twice", 21), 42);
  EXPECT_EQ(cls.CallStatic<std::int64_t>("tenBillion"), 10'000'000'000);
  EXPECT_EQ(cls.GetStatic<std::string>("callbackObjectName"), "PluginCallbacks");
  // The write must reach the registered class itself, so that the next read through it sees the
  // new value.
  cls.SetStatic("callbackObjectName", "Other");
  EXPECT_EQ(cls.GetStatic<std::string>("callbackObjectName"), "Other");

  JavaObject obj = cls.CallStatic<JavaObject>("getInstance");
  ASSERT_FALSE(obj.IsNull());
  EXPECT_EQ(obj.className(), "com.test.Plugin");
  // The very same object comes back, not a copy, which is why the test can read interval from its
  // own pointer after the call.
  EXPECT_EQ(obj.As<PluginStandIn>(), plugin);
  obj.Call("initialize", 3600);
  EXPECT_EQ(plugin->interval, 3600);
  EXPECT_EQ(obj.Call<std::string>("describe", "a", 5, 0.5, true), "a:5:0.500000:y");  // int widened to long
  EXPECT_EQ(obj.Call<std::string>("join", JavaStringArray{"x", "y", "z"}), "xyz");
  EXPECT_EQ(obj.Get<int>("version"), 7);
  EXPECT_EQ(obj.Get<double>("version"), 7.0);  // widening on read

  AndroidJavaObject created("com.test.Plugin", "made");
  EXPECT_EQ(created.Get<std::string>("name"), "made");
}

// Two ways to fail are covered: the Try calls and field accessors return a result with kind and
// text, while the plain typed calls return a default value and write the error to the console.
TEST(JavaBridge, FailuresAreResultsThatNameClassAndMemberAndReachTheConsole) {
  auto plugin = std::make_shared<PluginStandIn>();
  ScopedJavaClass registered("com.test.Plugin", PluginClass(plugin));
  JavaObject obj(plugin);
  AndroidJavaClass cls("com.test.Plugin");
  AndroidJavaClass missing("com.test.Missing");

  struct Case {
    const char* name;
    JavaResult result;
    JavaErrorKind kind;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {"unknown class",
       missing.TryCallStatic("getInstance"),
       JavaErrorKind::NoSuchClass,
       {"com.test.Missing", "getInstance"}},
      {"unknown class field",
       missing.GetStaticField("name"),
       JavaErrorKind::NoSuchClass,
       {"com.test.Missing", "name"}},
      {"unknown static method",
       cls.TryCallStatic("nothing"),
       JavaErrorKind::NoSuchMethod,
       {"com.test.Plugin", "nothing"}},
      {"unknown method",
       obj.TryCall("nothing", 1),
       JavaErrorKind::NoSuchMethod,
       {"com.test.Plugin", "nothing"}},
      {"unknown field", obj.GetField("nothing"), JavaErrorKind::NoSuchField, {"com.test.Plugin", "nothing"}},
      {"unknown static field set", cls.SetStaticField("nothing", 1), JavaErrorKind::NoSuchField, {"nothing"}},
      {"too few arguments",
       obj.TryCall("describe", "a"),
       JavaErrorKind::BadArguments,
       {"describe", "expects 4 arguments", "got 1"}},
      {"narrowing long to int",
       obj.TryCall("initialize", std::int64_t{5}),
       JavaErrorKind::BadArguments,
       {"initialize", "argument 1 must be int", "long 5"}},
      {"text for a number",
       cls.TryCallStatic("twice", "id-4f1c"),
       JavaErrorKind::BadArguments,
       {"twice", "String of 7 characters"}},
      {"java exception", obj.TryCall("fail"), JavaErrorKind::Exception, {"fail", "IllegalStateException"}},
      {"c++ exception", obj.TryCall("throws"), JavaErrorKind::Exception, {"throws", "boom"}},
      {"null object", JavaObject().TryCall("size"), JavaErrorKind::NullObject, {"size", "null"}},
  };
  // Each error has to name what was asked for. The row with text for a number shows how values are
  // described: "id-4f1c" appears only as a String of 7 characters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.result.ok());
    EXPECT_EQ(c.result.errorKind(), c.kind);
    for (const auto& m : c.mentions)
      EXPECT_NE(c.result.error().find(m), std::string::npos) << c.result.error();
    // Texts may be personal data (advertising identifiers): errors never repeat them.
    EXPECT_EQ(c.result.error().find("id-4f1c"), std::string::npos) << c.result.error();
  }

  // Opened after the table was built, so anything those calls printed is not among the three
  // errors counted below.
  ConsoleCapture console;
  EXPECT_EQ(missing.CallStatic<int>("getInstance"), 0);
  // The call itself succeeds with 2 x 2 = 4; the failure is in converting that int to a String, so
  // the error reports the value and the type expected.
  EXPECT_EQ(cls.CallStatic<std::string>("twice", 2), "");  // an int where a String was asked
  EXPECT_TRUE(AndroidJavaObject("com.test.Missing").IsNull());
  auto errors = console.Errors();
  // Stops the test here if the count differs, since the lines below index into the list.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("com.test.Missing"), std::string::npos);
  EXPECT_NE(errors[0].find("getInstance"), std::string::npos);
  EXPECT_NE(errors[1].find("int 4"), std::string::npos);
  EXPECT_NE(errors[1].find("String was expected"), std::string::npos);
  EXPECT_NE(errors[2].find("com.test.Missing"), std::string::npos);
}

// Registering a name again in a scope hides the earlier definition and the end of the scope brings
// it back. When there was none before, the name is unregistered instead, which the second block
// checks after removing the outer one.
TEST(JavaBridge, ScopedRegistrationRestoresTheEarlierStandIn) {
  JavaClassRegistry::Register("com.test.Scoped", JavaClassDef().Static("who", [] { return "outer"; }));
  {
    ScopedJavaClass inner("com.test.Scoped", JavaClassDef().Static("who", [] { return "inner"; }));
    EXPECT_EQ(AndroidJavaClass("com.test.Scoped").CallStatic<std::string>("who"), "inner");
  }
  EXPECT_EQ(AndroidJavaClass("com.test.Scoped").CallStatic<std::string>("who"), "outer");
  EXPECT_TRUE(JavaClassRegistry::Unregister("com.test.Scoped"));
  {
    ScopedJavaClass inner("com.test.Scoped", JavaClassDef());
    EXPECT_TRUE(JavaClassRegistry::IsRegistered("com.test.Scoped"));
  }
  EXPECT_FALSE(JavaClassRegistry::IsRegistered("com.test.Scoped"));
}

TEST(JavaBridge, ProxiesAreCalledBackFromJavaThreads) {
  auto plugin = std::make_shared<PluginStandIn>();
  ScopedJavaClass registered("com.test.Plugin", PluginClass(plugin));

  // Only the counter is atomic. The string and the thread id are plain, and the join below is what
  // makes them readable on the test's thread.
  std::atomic<int> calls{0};
  std::string received;
  std::thread::id caller;
  class Listener : public AndroidJavaProxy {
   public:
    Listener(std::atomic<int>& calls, std::string& received, std::thread::id& caller)
        : AndroidJavaProxy("com.test.Listener") {
      // The handler runs long after the constructor returns. Its captures refer to the test's own
      // variables, which outlive it, because the parameters are references; taken by value they
      // would dangle.
      AddMethod("onStatus", [&](std::string id, bool limited) {
        received = id + (limited ? "/limited" : "/open");
        caller = std::this_thread::get_id();
        ++calls;
      });
    }
  };
  auto listener = std::make_shared<Listener>(calls, received, caller);
  JavaObject obj = AndroidJavaClass("com.test.Plugin").CallStatic<JavaObject>("getInstance");
  obj.Call("setListener", listener);
  // The plug-in must hold the listener object itself, or the callback would not reach the handler
  // that fills the test's variables.
  ASSERT_EQ(plugin->listener.instance(), listener);

  // The plug-in answers later, on its own thread, as a device does.
  std::thread java([&] { plugin->listener.Call("onStatus", "abc", true); });
  // Joined before anything is read, so the callback has finished and its writes are visible.
  java.join();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(received, "abc/limited");
  // The callback runs directly on the thread that made the call and is not passed over to the
  // test's thread, so real handlers must expect foreign threads.
  EXPECT_NE(caller, std::this_thread::get_id());

  // Object methods every Java object answers; methods the interface does not implement fail.
  JavaObject asJava(listener);
  // Equality is by identity: a proxy equals itself and not the plug-in object, without the
  // listener defining the method.
  EXPECT_TRUE(asJava.Call<bool>("equals", asJava));
  EXPECT_FALSE(asJava.Call<bool>("equals", obj));
  EXPECT_EQ(asJava.Call<std::string>("toString"), "com.test.Listener@proxy");
  JavaResult r = asJava.TryCall("onOther");
  EXPECT_EQ(r.errorKind(), JavaErrorKind::NoSuchMethod);
  EXPECT_NE(r.error().find("com.test.Listener"), std::string::npos);

  // A proxy built from one handler sees every method name and its raw arguments.
  std::vector<std::string> seen;
  auto handled = MakeJavaProxy("com.test.Any", [&](std::string_view method, JavaArgs args) -> JavaResult {
    // Recorded before the name is checked, so refused calls are listed too.
    seen.push_back(std::string(method) + "/" + std::to_string(args.size()));
    if (method != "anything") return JavaResult::Error(JavaErrorKind::NoSuchMethod, "not implemented");
    return JavaValue(static_cast<int>(args.size()));
  });
  EXPECT_EQ(JavaObject(handled).Call<int>("anything", 1, "two"), 2);
  // The handler is asked first and refuses with NoSuchMethod, and then the proxy gives its own
  // answer. That is why toString/0 appears in the list although the call succeeds.
  EXPECT_EQ(JavaObject(handled).Call<std::string>("toString"), "com.test.Any@proxy");
  EXPECT_EQ(seen, (std::vector<std::string>{"anything/2", "toString/0"}));
}
