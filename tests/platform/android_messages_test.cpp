// Named message receivers: messages sent from any thread arrive on the main thread at the next frame, at
// the first active object of that name that has a receiver.
#include "support/TestRuntime.h"

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Task.h"
#include "platform/android/MessageReceiver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using test_support::ConsoleCapture;

using namespace platform::android;

namespace {

// Checks that messages addressed by object name and method name reach C++ components by two
// routes. SendMessage is called from a foreign thread and shows its effect only once
// Runtime::Frame has run; DeliverMessage has acted by the time it returns and says whether a
// receiver took the message. The component under test binds method names to member functions in
// its constructor and logs each call in order, so the tests can compare plain string lists.
class Receiver : public engine::Component, public MessageReceiver {
 public:
  Receiver() {
    RegisterMessage("OnAdShown", &Receiver::OnAdShown);
    RegisterMessage("NativePopupClosed", &Receiver::NativePopupClosed);
  }
  void OnAdShown(const std::string& id) {
    received.push_back("shown " + id);
    onMainThread = onMainThread && engine::MainThreadQueue::IsMainThread();
  }
  void NativePopupClosed() { received.push_back("closed"); }
  std::vector<std::string> received;
  // Sticky: each OnAdShown call ANDs its own result in, so one call off the main thread leaves it
  // false for good. It is also true when no call came, so the test checks `received` as well.
  bool onMainThread = true;
};

class MessagesTest : public ::testing::Test {
 protected:
  MessagesTest() : runtime_(Def(temp_)) {}
  static engine::RuntimeDef Def(const test_support::TempDir& temp) {
    engine::RuntimeDef def;
    def.persistentDir = temp.path();
    return def;
  }
  // Must stay declared before runtime_: members are built in declaration order, and Def reads
  // temp_.path() while runtime_ is being built.
  test_support::TempDir temp_{"sandbash-messages"};
  engine::Runtime runtime_;
};

}  // namespace

TEST_F(MessagesTest, ArriveOnTheMainThreadAtTheNextFrame) {
  auto& parent = engine::GameObject::Create("NativeProxyParent");
  auto& object = engine::GameObject::Create(
      engine::GameObjectDef{.name = "core_CrossPromo_Interstitials", .parent = &parent.transform()});
  auto& receiver = object.AddComponent<Receiver>();
  receiver.SetEnabled(false);  // a disabled receiver still takes messages

  std::thread native([] {
    SendMessage("core_CrossPromo_Interstitials", "OnAdShown", "ad-7");
    SendMessage("core_CrossPromo_Interstitials", "NativePopupClosed", "");
  });
  // After the join both sends have finished, so an empty list means delivery is pending, not that
  // the thread is late.
  native.join();
  EXPECT_TRUE(receiver.received.empty());  // not before the main thread drains its queue
  runtime_.Frame();
  EXPECT_EQ(receiver.received, (std::vector<std::string>{"shown ad-7", "closed"}));
  EXPECT_TRUE(receiver.onMainThread);
}

TEST_F(MessagesTest, FindTheFirstActiveObjectWithAReceiverAndReportWhatNobodyTakes) {
  engine::GameObject::Create("target");  // same name, no receiver: skipped
  auto& inactive = engine::GameObject::Create("target");
  auto& hidden = inactive.AddComponent<Receiver>();
  inactive.SetActive(false);
  auto& active = engine::GameObject::Create("target");
  auto& second = active.AddComponent<Receiver>();
  auto& third = active.AddComponent<Receiver>();
  // `third` keeps only NativePopupClosed, which leaves `second` as the one active component able
  // to take OnAdShown.
  third.UnregisterMessage("OnAdShown");

  ConsoleCapture console;
  EXPECT_TRUE(DeliverMessage("target", "OnAdShown", "x"));
  EXPECT_TRUE(hidden.received.empty());
  EXPECT_EQ(second.received, std::vector<std::string>{"shown x"});
  EXPECT_TRUE(third.received.empty());
  EXPECT_TRUE(console.Errors().empty());

  struct Case {
    const char* object;
    const char* method;
    const char* mention;
  };
  const Case cases[] = {
      {"nobody", "OnAdShown", "no active object of that name"},
      {"target", "OnAdClicked", "have no method 'OnAdClicked'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // A new capture for each case, so the expected count of one error covers this delivery alone.
    ConsoleCapture errors;
    EXPECT_FALSE(DeliverMessage(c.object, c.method, ""));
    ASSERT_EQ(errors.Errors().size(), 1u);
    EXPECT_NE(errors.Errors()[0].find(c.mention), std::string::npos) << errors.Errors()[0];
    EXPECT_NE(errors.Errors()[0].find(c.object), std::string::npos);
  }
}
