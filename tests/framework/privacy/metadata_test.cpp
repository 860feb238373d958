// Application metadata (localized addresses, identifier, endpoint upgrade) and the system locale read
// through the desktop "java.util.Locale" stand-in.
#include "PrivacyTestFixture.h"

#include "engine/core/Application.h"
#include "framework/privacy/ApplicationMetadataService.h"
#include "framework/privacy/IApplicationMetadataService.h"
#include "framework/privacy/SystemLocaleProvider.h"

#include <cstdlib>

namespace privacy_test {
namespace {

using Norvel::Metadata::ApplicationMetadataConfigNode;
using Norvel::Metadata::CultureInfo;
using Norvel::Metadata::IApplicationMetadataService;
using Norvel::Metadata::RegionInfo;
using Norvel::Metadata::SystemLocaleProvider;

// Sets the locale variables for one test and puts them back afterwards.
class ScopedLocaleEnvironment {
 public:
  // Clears all three variables before LC_ALL is set, so the locale of the machine running the
  // tests cannot show through. With a null lcAll they all stay unset.
  explicit ScopedLocaleEnvironment(const char* lcAll) {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      // The value is copied into a string before unsetenv, since the pointer from getenv may
      // dangle once the environment changes. nullopt keeps a variable that was absent apart from
      // one that was set but empty.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
    if (lcAll) setenv("LC_ALL", lcAll, 1);
  }
  ~ScopedLocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class MetadataTest : public PrivacyFixture {
 protected:
  // The culture set by a test is static state and would carry over into the next test, so it is
  // cleared here.
  void TearDown() override {
    SystemLocaleProvider::ResetForTests();
    PrivacyFixture::TearDown();
  }
  IApplicationMetadataService& Metadata() {
    auto* m = Norvel::Core::GetService<IApplicationMetadataService>();
    EXPECT_NE(m, nullptr);
    return *m;
  }
};

// Two rows for German in different letter case, with French between them. For de-AT the language
// is de, which must match DE regardless of case and stop there, so the second-de addresses never
// come back.
constexpr const char* kLocalizedConfig = R"({"core_applicationMetadata": {
  "privacyPolicyUrl": "https://example.com/privacy", "termsOfServiceUrl": "https://example.com/terms",
  "localizedUrls": [
    {"isoLanguageCode": "DE", "privacyPolicyUrl": "https://example.com/de/privacy",
     "termsOfServiceUrl": "https://example.com/de/terms"},
    {"isoLanguageCode": "fr", "privacyPolicyUrl": "https://example.com/fr/privacy",
     "termsOfServiceUrl": "https://example.com/fr/terms"},
    {"isoLanguageCode": "de", "privacyPolicyUrl": "https://example.com/second-de",
     "termsOfServiceUrl": "https://example.com/second-de"}]}})";

TEST_F(MetadataTest, AddressesFollowTheDeviceLanguageAndFallBackToTheNodes) {
  LoadConfig(kLocalizedConfig);
  StartCore();
  struct Case {
    const char* culture;
    const char* privacy;
    const char* terms;
  };
  const Case cases[] = {
      {"de-AT", "https://example.com/de/privacy", "https://example.com/de/terms"},  // "DE" row, first of two
      {"fr", "https://example.com/fr/privacy", "https://example.com/fr/terms"},
      {"es-ES", "https://example.com/privacy", "https://example.com/terms"},  // no row
      {"", "https://example.com/privacy", "https://example.com/terms"},       // invariant culture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.culture);
    // The culture changes after the service has started, so this passes only if the addresses are
    // chosen at each call and not once at start.
    SystemLocaleProvider::SetCultureInfo(*CultureInfo::TryCreate(c.culture));
    EXPECT_EQ(Metadata().GetPrivacyPolicyUrl(), c.privacy);
    EXPECT_EQ(Metadata().GetTermsOfServiceUrl(), c.terms);
  }
  EXPECT_EQ(Metadata().StoreApplicationIdentifier(), "com.sandbash.rally");
}

TEST_F(MetadataTest, WithoutRowsTheNodesAddressesAreUsed) {
  LoadConfig(R"({"core_applicationMetadata": {"privacyPolicyUrl": "https://example.com/p",
                 "termsOfServiceUrl": "https://example.com/t"}})");
  StartCore();
  SystemLocaleProvider::SetCultureInfo(*CultureInfo::TryCreate("de-DE"));
  auto* service = Norvel::Core::GetService<Norvel::Metadata::ApplicationMetadataService>();
  ASSERT_NE(service, nullptr);
  // Without a localizedUrls key the list is null, not empty, so callers must check it before
  // walking it.
  EXPECT_EQ(service->GetLocalizedUrls(), nullptr);
  EXPECT_EQ(service->GetPrivacyPolicyUrl(), "https://example.com/p");
  EXPECT_EQ(service->GetTermsOfServiceUrl(), "https://example.com/t");
}

TEST_F(MetadataTest, TheFormerAttributionEndpointIsUpgradedWhenRead) {
  struct Case {
    std::string stored;
    std::string expected;
  };
  const Case cases[] = {
      {std::string(ApplicationMetadataConfigNode::kFormerDefaultAdvertisingAttributionReportEndpoint),
       std::string(ApplicationMetadataConfigNode::kDefaultAdvertisingAttributionReportEndpoint)},
      {"https://example.com/own-endpoint", "https://example.com/own-endpoint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    LoadConfig(R"({"core_applicationMetadata": {"advertisingAttributionReportEndpoint": ")" + c.stored +
               "\"}}");
    auto node = Norvel::Core::Config().GetConfigNode<ApplicationMetadataConfigNode>();
    EXPECT_EQ(node->advertisingAttributionReportEndpoint, c.expected);
    EXPECT_FALSE(node->UpgradeVersion());  // already current
  }
  // A node built by hand skips the configuration's read step, so it still holds the former
  // endpoint and the call has a change to report. The node read above gets false because its
  // upgrade ran on reading.
  ApplicationMetadataConfigNode fresh;
  fresh.advertisingAttributionReportEndpoint =
      std::string(ApplicationMetadataConfigNode::kFormerDefaultAdvertisingAttributionReportEndpoint);
  EXPECT_TRUE(fresh.UpgradeVersion());
}

TEST_F(MetadataTest, TheDeviceLocaleGivesCultureAndRegion) {
  struct Case {
    const char* lcAll;
    const char* culture;  // expected name
    const char* region;   // expected code; nullptr: the process's current region
  };
  const Case cases[] = {
      {"de_AT.UTF-8", "de-AT", "AT"},
      {"pt_BR", "pt-BR", "BR"},
      {"en_XX.UTF-8", "en", nullptr},  // not a region: the culture from the language alone
      {"es_419", "es", nullptr},       // an area code, not an ISO region
      {"fr", "fr", nullptr},
      {"C", "", nullptr},  // neither language nor country: the invariant culture
      {"POSIX", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lcAll);
    ScopedLocaleEnvironment env(c.lcAll);
    // Without the reset, a case could pass on the values left by the one before. The environment
    // must already be in place when Initialize reads it.
    SystemLocaleProvider::ResetForTests();
    SystemLocaleProvider::Initialize();
    EXPECT_EQ(SystemLocaleProvider::CultureInfo().Name(), c.culture);
    EXPECT_EQ(SystemLocaleProvider::RegionInfo(),
              c.region ? *RegionInfo::TryCreate(c.region) : RegionInfo::CurrentRegion());
  }
}

TEST_F(MetadataTest, ALanguageWithoutACultureKeepsTheValuesSetBefore) {
  ScopedLocaleEnvironment env("qq_AT.UTF-8");
  // A culture other than the default is set first, so that it-IT after Initialize proves the old
  // value was kept and not replaced by the invariant culture.
  SystemLocaleProvider::SetCultureInfo(*CultureInfo::TryCreate("it-IT"));
  SystemLocaleProvider::Initialize();
  EXPECT_EQ(SystemLocaleProvider::CultureInfo().Name(), "it-IT");
  EXPECT_EQ(SystemLocaleProvider::RegionInfo().Name(), "AT");  // read before the culture failed
  EXPECT_TRUE(rt.console.HasErrors());
}

TEST(CultureNames, AreCheckedAgainstTheIsoLists) {
  struct Case {
    const char* name;
    const char* culture;  // nullptr: refused
    const char* language;
  };
  // Letter case and separator are normalized, so DE_at becomes de-AT, and the old code iw becomes
  // he. The empty name is accepted as the invariant culture, while an empty language or country
  // part next to a separator is refused.
  const Case cases[] = {
      {"de-AT", "de-AT", "de"}, {"DE_at", "de-AT", "de"}, {"iw-IL", "he-IL", "he"}, {"", "", "iv"},
      {"de-", nullptr, ""},     {"xx", nullptr, ""},      {"de-XX", nullptr, ""},   {"-AT", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto culture = CultureInfo::TryCreate(c.name);
    // ASSERT rather than EXPECT, because a wrongly refused name would leave nothing to dereference
    // below.
    ASSERT_EQ(culture.has_value(), c.culture != nullptr);
    if (!culture) continue;
    EXPECT_EQ(culture->Name(), c.culture);
    EXPECT_EQ(culture->TwoLetterISOLanguageName(), c.language);
  }
  EXPECT_EQ(RegionInfo::TryCreate("at")->TwoLetterISORegionName(), "AT");
  EXPECT_FALSE(RegionInfo::TryCreate("").has_value());
  EXPECT_FALSE(RegionInfo::TryCreate("419").has_value());
}

}  // namespace
}  // namespace privacy_test
