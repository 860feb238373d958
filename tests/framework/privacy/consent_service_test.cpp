// The consent service against scripted views, the settings store and the desktop advertising-info stand-in.
#include "PrivacyTestFixture.h"

#include "framework/privacy/ConsentService.h"

namespace privacy_test {
namespace {

using Norvel::Privacy::ConsentService;

constexpr ConsentType PP = ConsentType::PrivacyPolicy;
constexpr ConsentType AN = ConsentType::Analytics;
constexpr ConsentType AD = ConsentType::AdvertisingIdentifier;

// A privacy view for PrivacyPolicy + Analytics and a late view for the advertising identifier, listed in
// the wrong order on purpose: priority, not configuration order, decides.
std::string TwoViewConfig(const std::string& store = kCountingStore, bool automatic = false) {
  // The two rows write their masks in different ways, as the number 8 and as a list of names; both
  // are accepted. The store name and the automatic flag are spliced into the text, so the store
  // name must not need JSON escaping.
  return R"({
    "consent": {
      "consentTypeViewConfigurations": [
        {"consentType": 8, "consentViewTypeName": "Test.LateView"},
        {"consentType": "PrivacyPolicy, Analytics", "consentViewTypeName": "Test.PrivacyView",
         "askForConsentAutomatically": )" +
         std::string(automatic ? "true" : "false") + R"(}
      ],
      "consentStatusDataTypeName": ")" +
         store + R"("
    }
  })";
}

class ConsentServiceTest : public PrivacyFixture {};

TEST_F(ConsentServiceTest, ViewsRunInPriorityOrderAndChangesAreAnnouncedAndSavedOnce) {
  // The configuration has to be in place before StartCore, which builds the views and the store
  // from it.
  LoadConfig(TwoViewConfig());
  // The privacy view has no script of its own here and answers with its default, which grants what
  // it is given. Denying in the late view lets the merged result show which view each state came
  // from.
  Scripts()["Test.LateView"].answer = DenyAll;
  StartCore();
  ChangeRecorder recorder;
  // Attached after startup, since the service must exist first. The recorder then holds just the
  // changes made by the request below.
  recorder.Attach(Consent());

  ConsentViewResult r = Await(Consent().AskForConsentAsync(PP | AN | AD));

  ASSERT_FALSE(r.HasError()) << r.Error;
  // The privacy view holds PrivacyPolicy with priority index 0 and the late view just the
  // identifier with index 4, so the second configuration row runs first.
  EXPECT_EQ(Views().shown, (std::vector<std::string>{"Test.PrivacyView", "Test.LateView"}));
  // Each view is shown the current states of its own types, in declaration order.
  EXPECT_EQ(Views().given[0],
            (std::vector<ConsentState>{{PP, ConsentStatus::Unknown}, {AN, ConsentStatus::Unknown}}));
  EXPECT_EQ(Views().given[1].size(), 1u);
  EXPECT_EQ(Views().given[1][0].ConsentType, AD);
  // The answers of both views are merged into one list, one state for each requested type.
  EXPECT_EQ(*r.ConsentsStates,
            (std::vector<ConsentState>{
                {PP, ConsentStatus::Granted}, {AN, ConsentStatus::Granted}, {AD, ConsentStatus::Denied}}));
  // The advertising identifier's status belongs to the platform: setting it has no effect, yet the change
  // the view reported is announced.
  EXPECT_EQ(recorder.changes,
            (std::vector<std::pair<ConsentType, ConsentStatus>>{
                {PP, ConsentStatus::Granted}, {AN, ConsentStatus::Granted}, {AD, ConsentStatus::Denied}}));
  // Three announced changes lead to a single save, made after the views have answered and not once
  // per type.
  EXPECT_EQ(SaveCount(), 1);
  EXPECT_EQ(Consent().GetConsentStatus(PP), ConsentStatus::Granted);
  // Granted is stored as 1 under the key of the single type; Denied is stored as 2.
  EXPECT_EQ(engine::Settings::GetInt("consent_status_Analytics"), 1);
  EXPECT_TRUE(Logged(
      "You can't set advertising identifier consent status on Android. This action will have no effect!"));
  EXPECT_TRUE(
      Logged("ConsentService AskForConsentAsync for type PrivacyPolicy, Analytics using view PrivacyView."));
  EXPECT_TRUE(
      Logged("ConsentService AskForConsentAsync for type PrivacyPolicy, Analytics using view PrivacyView. "
             "Result is \nPrivacyPolicy : Granted\nAnalytics : Granted"));
  EXPECT_TRUE(
      Logged("ConsentService ApplyConsentStatusChange consent type 'Analytics' status changed from 'Unknown' "
             "to 'Granted'."));

  // Asking again shows the view again; nothing changed, so nothing is announced or saved.
  recorder.changes.clear();
  // The identifier is left out of the mask, so the late view stays away and the number of views
  // shown goes from 2 to 3, not to 4.
  r = Await(Consent().AskForConsentAsync(PP | AN));
  ASSERT_FALSE(r.HasError());
  EXPECT_EQ(Views().shown.size(), 3u);
  // The view now receives Granted for both types: the states it is given are read anew for each
  // request.
  EXPECT_EQ(Views().given[2],
            (std::vector<ConsentState>{{PP, ConsentStatus::Granted}, {AN, ConsentStatus::Granted}}));
  EXPECT_TRUE(recorder.changes.empty());
  EXPECT_EQ(SaveCount(), 1);
}

TEST_F(ConsentServiceTest, MasksOutsideTheConfiguredViewsFailWithoutShowingAnything) {
  LoadConfig(TwoViewConfig());
  StartCore();
  struct Case {
    ConsentType mask;
    const char* unsupported;
  };
  // The views cover 1 + 2 + 8 = 11. All is 31, which leaves 20, the types Profiling and
  // Over16YearsOld. In 33 the bit 1 is covered, so just 32 is reported, as a number because it has
  // no name.
  const Case cases[] = {
      {ConsentType::All, "'Profiling, Over16YearsOld'"},
      {static_cast<ConsentType>(33), "'32'"},  // a bit no consent type has
      {ConsentType::Profiling, "'Profiling'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mask));
    // Cleared for each mask, so a message from the case before cannot satisfy the check below.
    rt.console.Clear();
    ConsentViewResult r = Await(Consent().AskForConsentAsync(c.mask));
    EXPECT_EQ(r.Error, "Unable to ask for consent. Unsupported consent type.");
    // An error result carries no states at all, so HasError must be asked before ConsentsStates is
    // dereferenced.
    EXPECT_FALSE(r.ConsentsStates.has_value());
    EXPECT_TRUE(Logged(
        std::string("ConsentService AskForConsentAsync unable to ask for consent of type ") + c.unsupported +
        ". Supported consent types are 'PrivacyPolicy, Analytics, AdvertisingIdentifier'. Configure "
        "consent views for missing types in 'ConsentConfigNode'."));
  }
  // A mask that is partly supported is refused as a whole: 33 contains PrivacyPolicy, yet not even
  // the privacy view opens.
  EXPECT_TRUE(Views().shown.empty());
  EXPECT_EQ(SaveCount(), 0);
}

TEST_F(ConsentServiceTest, ErrorsOfViewsEndTheRequestAndApplyNothing) {
  struct Case {
    const char* name;
    const char* config;
    std::function<void()> script;
    ConsentType mask;
    std::vector<std::string> shown;
    const char* error;
    const char* logged;
  };
  // The first case fails after one view has already granted its types. The second fails earlier:
  // the view is configured for 3 but supports 1, so 2 (Analytics) is left over and the view is not
  // opened.
  const Case cases[] = {
      {"a later view reports an error",
       R"({"consent": {"consentStatusDataTypeName": "Test.CountingStore", "consentTypeViewConfigurations": [
            {"consentType": 3, "consentViewTypeName": "Test.PrivacyView"},
            {"consentType": 8, "consentViewTypeName": "Test.ErrorView"}]}})",
       [] {
         // The script takes the states it is given and ignores them; an error needs no states.
         Scripts()["Test.ErrorView"].answer = [](auto) {
           return ConsentViewResult::FromError("player left");
         };
       },
       PP | AN | AD,
       {"Test.PrivacyView", "Test.ErrorView"},
       "player left",
       "ConsentService AskForConsentAsync for type AdvertisingIdentifier using view ErrorView. Result is an "
       "error: "
       "'player left'."},
      {"a view that cannot ask for its configured types",
       R"({"consent": {"consentStatusDataTypeName": "Test.CountingStore", "consentTypeViewConfigurations": [
            {"consentType": 3, "consentViewTypeName": "Test.NarrowView"}]}})",
       [] { Scripts()["Test.NarrowView"].supported = ConsentType::PrivacyPolicy; },
       PP | AN,
       {},
       "Configuration error. Invalid consent type for view.",
       "ConsentService AskForConsentAsync 'NarrowView' does not support consent types 'Analytics'. Asking "
       "for consent "
       "type 'PrivacyPolicy, Analytics' failed. Fix configuration in 'ConsentConfigNode'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture prepares a test once, not each pass of this loop, so the core, the records, the
    // scripts and the save counter are put back by hand.
    Norvel::Core::ResetForTests();
    Views() = {};
    Scripts().clear();
    SaveCount() = 0;
    LoadConfig(c.config);
    // Runs after Scripts().clear(), which would wipe it, and before StartCore, so the script is
    // there when the views are first used.
    c.script();
    StartCore();
    ChangeRecorder recorder;
    recorder.Attach(Consent());

    ConsentViewResult r = Await(Consent().AskForConsentAsync(c.mask));

    EXPECT_EQ(r.Error, c.error);
    EXPECT_TRUE(Logged(c.logged));
    // The list is empty for the narrow view: its supported types are checked before it is shown,
    // not after its answer.
    EXPECT_EQ(Views().shown, c.shown);
    // Not even the states of a view that succeeded before are applied.
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(SaveCount(), 0);
    // In the first case the privacy view did answer with a grant, but statuses are written only
    // once all views have succeeded.
    EXPECT_EQ(Consent().GetConsentStatus(PP), ConsentStatus::Unknown);
  }
}

TEST_F(ConsentServiceTest, RowsNamingOneViewMakeOneViewWithTheUnionOfTheirTypes) {
  LoadConfig(
      R"({"consent": {"consentStatusDataTypeName": "Test.CountingStore", "consentTypeViewConfigurations": [
      {"consentType": 1, "consentViewTypeName": "Test.PrivacyView"},
      {"consentType": 8, "consentViewTypeName": "Test.LateView"},
      {"consentType": 2, "consentViewTypeName": "Test.PrivacyView"},
      {"consentType": 4, "consentViewTypeName": ""}]}})");
  StartCore();
  auto* service = Norvel::Core::GetService<ConsentService>();
  ASSERT_NE(service, nullptr);
  // Four rows make two views: the rows for 1 and 2 name the same view and merge into the mask 3,
  // the row for 8 stays alone, and the row for 4 makes none.
  ASSERT_EQ(service->consentViewsInfo().size(), 2u);
  EXPECT_EQ(service->consentViewsInfo()[0].consentViewTypeName, "Test.PrivacyView");
  EXPECT_EQ(service->consentViewsInfo()[0].consentType, PP | AN);
  // A row without a view name asks nothing: its type is not supported.
  EXPECT_EQ(service->supportedConsentTypes(), PP | AN | AD);

  Await(Consent().AskForConsentAsync(AN));
  // The merged view is shown once although two rows name it.
  EXPECT_EQ(Views().shown, (std::vector<std::string>{"Test.PrivacyView"}));
  // Shown with the whole mask of the view, not only the requested type.
  EXPECT_EQ(Views().given[0].size(), 2u);
}

TEST_F(ConsentServiceTest, GetConsentStatusRefusesMasks) {
  LoadConfig(TwoViewConfig());
  StartCore();
  // The masks are 3, 0 and 31. A status belongs to exactly one type, so None is refused just like
  // several types at once. Unknown is therefore also the answer to a wrong question, and the log
  // tells the two apart.
  for (ConsentType mask : {PP | AN, ConsentType::None, ConsentType::All}) {
    rt.console.Clear();
    EXPECT_EQ(Consent().GetConsentStatus(mask), ConsentStatus::Unknown);
    EXPECT_TRUE(
        Logged("ConsentService GetConsentStatus invalid 'consentType'. GetConsentStatus method does not "
               "support 'consentType' parameter in form of bitmask."));
  }
  Consent().SetConsentStatus(PP | AN, ConsentStatus::Denied);  // a mask sets every type in it
  EXPECT_EQ(Consent().GetConsentStatus(PP), ConsentStatus::Denied);
  EXPECT_EQ(Consent().GetConsentStatus(AN), ConsentStatus::Denied);
  // Profiling is outside the mask that was set and keeps its status.
  EXPECT_EQ(Consent().GetConsentStatus(ConsentType::Profiling), ConsentStatus::Unknown);
}

TEST_F(ConsentServiceTest, AutomaticRequestAsksOnlyWhileAnAutomaticTypeIsUnknown) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int>> stored;
    bool shown;
    std::vector<ConsentState> given;
  };
  // In the stored values 1 is Granted and 2 is Denied. A denial counts as a decision, so the last
  // case asks nothing. One Unknown type is enough to show the view, and then with both of its
  // types, as the second case expects.
  const Case cases[] = {
      {"nothing decided", {}, true, {{PP, ConsentStatus::Unknown}, {AN, ConsentStatus::Unknown}}},
      {"privacy policy decided",
       {{"consent_status_PrivacyPolicy", 1}},
       true,
       {{PP, ConsentStatus::Granted}, {AN, ConsentStatus::Unknown}}},
      {"both decided", {{"consent_status_PrivacyPolicy", 1}, {"consent_status_Analytics", 2}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Norvel::Core::ResetForTests();
    // An earlier pass has written its granted statuses to the settings; left there, they would
    // make the next case look already decided.
    engine::Settings::DeleteAll();
    // Stored before StartCore, because the automatic request begins during startup and decides
    // from these values.
    for (auto [key, value] : c.stored) engine::Settings::SetInt(key, value);
    Views() = {};
    LoadConfig(TwoViewConfig(kCountingStore, /*automatic=*/true));
    StartCore();
    auto* service = Norvel::Core::GetService<ConsentService>();
    // Nobody holds a task for the automatic request, so the test polls the service until it has
    // finished. When nothing has to be asked the flag must fall as well, or this wait would fail.
    ASSERT_TRUE(PumpUntil([&] { return !service->IsAskingAutomatically(); }));
    EXPECT_TRUE(Logged("ConsentService AskForConsentAutomatically"));
    if (!c.shown) {
      EXPECT_TRUE(Views().shown.empty());
      continue;
    }
    // The identifier row is not automatic: only the privacy view is shown.
    EXPECT_EQ(Views().shown, (std::vector<std::string>{"Test.PrivacyView"}));
    EXPECT_EQ(Views().given[0], c.given);
    // The answer of an automatic request is applied like that of a requested one: Analytics was
    // Unknown in both cases that get here.
    EXPECT_EQ(Consent().GetConsentStatus(AN), ConsentStatus::Granted);
  }
}

TEST_F(ConsentServiceTest, StatusesSurviveARestart) {
  // This test takes the settings store itself in place of the counting one, since the values have
  // to come back after a restart.
  LoadConfig(TwoViewConfig("Norvel.Privacy.SettingsConsentStatusData"));
  // The states arrive in declaration order, so s[0] is PrivacyPolicy and s[1] is Analytics. The
  // script relies on being given at least these two.
  Scripts()["Test.PrivacyView"].answer = [](std::vector<ConsentState> s) {
    s[0].ConsentStatus = ConsentStatus::Granted;
    s[1].ConsentStatus = ConsentStatus::Denied;
    return ConsentViewResult::FromStates(std::move(s));
  };
  StartCore();
  ASSERT_FALSE(Await(Consent().AskForConsentAsync(PP | AN)).HasError());

  // A new run: unsaved values are gone, a new service reads what was saved.
  Norvel::Core::ResetForTests();
  // Reads the settings back as they were last saved. If the request had set its statuses without
  // saving them, both checks below would find Unknown.
  engine::Settings::Reload();
  LoadConfig(TwoViewConfig("Norvel.Privacy.SettingsConsentStatusData"));
  StartCore();
  EXPECT_EQ(Consent().GetConsentStatus(PP), ConsentStatus::Granted);
  EXPECT_EQ(Consent().GetConsentStatus(AN), ConsentStatus::Denied);
  // Nothing was stored for this type, and a missing key reads as Unknown, not as Denied.
  EXPECT_EQ(Consent().GetConsentStatus(ConsentType::Over16YearsOld), ConsentStatus::Unknown);
}

TEST_F(ConsentServiceTest, MissingConfigurationPartsAreReportedAndLeaveStatusesUnknown) {
  struct Case {
    const char* name;
    const char* config;
    const char* logged;
  };
  // The cases fall into two groups. Without a consent node or with an unknown view, no type has a
  // view and the request is refused. With an unknown store or the data-module store the views
  // still work and just the saving is lost.
  const Case cases[] = {
      {"no consent node", R"({"other": {}})",
       "'ConsentConfigNode' is not set up. This is required for ConsentService to work."},
      {"unknown store",
       R"({"consent": {"consentStatusDataTypeName": "Nope.Store", "consentTypeViewConfigurations": [
          {"consentType": 3, "consentViewTypeName": "Test.PrivacyView"}]}})",
       "ConsentStatusController could not create instance of 'Nope.Store'. Consent statuses won't be saved. "
       "Check "
       "'ConsentConfigNode'"},
      {"data-module store",
       R"({"consent": {"consentStatusDataTypeName": "Norvel.Privacy.DataServiceConsentStatusData",
          "consentTypeViewConfigurations": [{"consentType": 3, "consentViewTypeName": "Test.PrivacyView"}]}})",
       "DataServiceConsentStatusData requires Data module that is not installed. Either install Data module "
       "or "
       "change '$consentStatusDataTypeName' in '$ConsentConfigNode'."},
      {"unknown view", R"({"consent": {"consentStatusDataTypeName": "Test.CountingStore",
          "consentTypeViewConfigurations": [{"consentType": 3, "consentViewTypeName": "Missing.View"}]}})",
       "ConsentService consent view type 'Missing.View' not found. Check 'ConsentConfigNode'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Norvel::Core::ResetForTests();
    // Cleared before StartCore, because the messages looked for are written during startup, before
    // a request is made.
    rt.console.Clear();
    Views() = {};
    LoadConfig(c.config);
    StartCore();
    EXPECT_TRUE(Logged(c.logged));
    ConsentViewResult r = Await(Consent().AskForConsentAsync(PP | AN));
    if (std::string(c.name) == "unknown store" || std::string(c.name) == "data-module store") {
      // The view is shown, but there is nowhere to keep its answer.
      EXPECT_FALSE(r.HasError());
      EXPECT_EQ(Views().shown.size(), 1u);
    } else {
      EXPECT_EQ(r.Error, "Unable to ask for consent. Unsupported consent type.");
      EXPECT_TRUE(Views().shown.empty());
    }
    // This holds in the store cases too, although the view has just granted the type: with no
    // store to write to, the status reads as Unknown.
    EXPECT_EQ(Consent().GetConsentStatus(PP), ConsentStatus::Unknown);
  }
}

TEST_F(ConsentServiceTest, ConsentManagementShowsEveryTypeAndAppliesTheResult) {
  LoadConfig(TwoViewConfig());
  StartCore();
  // The configuration so far names no management view, so the request ends with an error instead
  // of falling back to the other views.
  ConsentViewResult r = Await(Consent().OpenConsentManagementAsync());
  EXPECT_EQ(r.Error, "Configuration consent view is not configured.");

  Norvel::Core::ResetForTests();
  LoadConfig(R"({"consent": {"consentStatusDataTypeName": "Test.CountingStore",
      "consentManagementViewTypeName": "Test.ManagementView", "consentTypeViewConfigurations": [
      {"consentType": 3, "consentViewTypeName": "Test.PrivacyView"}]}})");
  // Denying everything makes each type differ from its Unknown start, so a type that was left out
  // would show in the counts below.
  Scripts()["Test.ManagementView"].answer = DenyAll;
  StartCore();
  ChangeRecorder recorder;
  recorder.Attach(Consent());
  r = Await(Consent().OpenConsentManagementAsync());
  ASSERT_FALSE(r.HasError());
  ASSERT_EQ(Views().given.size(), 1u);
  // One state for each of the five types, although the configuration has a row for just two of
  // them: the management view does not depend on the supported mask.
  EXPECT_EQ(Views().given[0].size(), 5u);
  EXPECT_EQ(Consent().GetConsentStatus(ConsentType::Over16YearsOld), ConsentStatus::Denied);
  // Four stored types changed; the identifier's change is announced although the platform keeps its own.
  EXPECT_EQ(recorder.changes.size(), 5u);
  // The counter was not cleared between the two halves, so this also shows that the refused
  // request saved nothing.
  EXPECT_EQ(SaveCount(), 1);
}

TEST_F(ConsentServiceTest, TwoRequestsAtOnceEachCompareWithWhatTheyReadFirst) {
  LoadConfig(TwoViewConfig());
  // The gate holds the view's answer back until it is set, which keeps both requests open at the
  // same time.
  Scripts()["Test.PrivacyView"].gate.emplace();
  StartCore();
  ChangeRecorder recorder;
  recorder.Attach(Consent());
  auto first = Consent().AskForConsentAsync(PP | AN);
  // This request names PrivacyPolicy alone, but the view covers both types and is shown with both,
  // so its answer brings Analytics along.
  auto second = Consent().AskForConsentAsync(PP);
  first.Start();
  second.Start();
  // The gate may open only after both views are showing. Opened sooner, the first request could
  // store its grants before the second has read the old states, and the second would then find
  // nothing changed.
  ASSERT_TRUE(PumpUntil([] { return Views().shown.size() == 2; }));
  // Both showings wait on the same gate, so one result releases them together.
  Scripts()["Test.PrivacyView"].gate->SetResult(true);
  ASSERT_TRUE(PumpUntil([&] { return first.IsDone() && second.IsDone(); }));
  EXPECT_FALSE(first.Result().HasError());
  EXPECT_FALSE(second.Result().HasError());
  // Both read Unknown before their views: each announces its own change.
  EXPECT_EQ(recorder.changes.size(), 4u);
  EXPECT_EQ(Consent().GetConsentStatus(AN), ConsentStatus::Granted);
}

}  // namespace
}  // namespace privacy_test
