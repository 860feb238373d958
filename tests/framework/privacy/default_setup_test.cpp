// The shipped framework configuration's privacy nodes: the privacy popup is asked for automatically at
// start, the identifier consent follows the device, statuses land in the settings.
#include "PrivacyTestFixture.h"

#include "framework/privacy/ApplicationMetadataService.h"
#include "framework/privacy/ConsentConfigNode.h"
#include "framework/privacy/SystemLocaleProvider.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace privacy_test {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The repository's framework configuration; until its privacy nodes are merged in, the nodes kept beside
// this test stand in for them.
std::string RepositoryConfigWithPrivacyNodes() {
  auto root = nlohmann::json::parse(
      ReadFile(test_support::TestRuntime::RepositoryDataDir() / "StreamingAssets" / "Core" / "config.json"));
  if (!root.contains("consent")) {
    const auto nodes = nlohmann::json::parse(
        ReadFile(std::filesystem::path(__FILE__).parent_path() / "privacy_config_nodes.json"));
    for (const auto& [key, value] : nodes.items()) root[key] = value;
  }
  return root.dump();
}

class DefaultSetUpTest : public PrivacyFixture {
 protected:
  void TearDown() override {
    Norvel::Metadata::SystemLocaleProvider::ResetForTests();
    PrivacyFixture::TearDown();
  }
};

TEST_F(DefaultSetUpTest, AsksForThePrivacyPolicyAtStartAndStoresTheAnswers) {
  LoadConfig(RepositoryConfigWithPrivacyNodes());
  platform::standins::PrivacyPopupStandIn::Configure({.wait = false, .acceptAfterSeconds = 0});
  StartCore();  // runs until the automatic request has ended

  EXPECT_FALSE(rt.console.HasErrors()) << rt.console.Errors().front();
  EXPECT_EQ(platform::standins::PrivacyPopupStandIn::ShownCount(), 1);
  EXPECT_EQ(Consent().GetConsentStatus(ConsentType::PrivacyPolicy), ConsentStatus::Granted);
  EXPECT_EQ(Consent().GetConsentStatus(ConsentType::Analytics), ConsentStatus::Granted);
  EXPECT_EQ(Consent().GetConsentStatus(ConsentType::AdvertisingIdentifier), ConsentStatus::Granted);
  EXPECT_EQ(Consent().GetConsentStatus(ConsentType::Profiling), ConsentStatus::Unknown);
  EXPECT_EQ(engine::Settings::GetInt("consent_status_PrivacyPolicy"), 1);
  EXPECT_TRUE(Logged("PrivacyPopup privacy policy URL: https://"));

  // Decided types are not asked again at the next start.
  Norvel::Core::ResetForTests();
  LoadConfig(RepositoryConfigWithPrivacyNodes());
  StartCore();
  EXPECT_EQ(platform::standins::PrivacyPopupStandIn::ShownCount(), 1);
}

TEST_F(DefaultSetUpTest, AddressesAreLocalizedForGermanDevices) {
  LoadConfig(RepositoryConfigWithPrivacyNodes());
  StartCore();
  auto* metadata = Norvel::Core::GetService<Norvel::Metadata::IApplicationMetadataService>();
  ASSERT_NE(metadata, nullptr);
  const std::string international = metadata->GetPrivacyPolicyUrl();
  Norvel::Metadata::SystemLocaleProvider::SetCultureInfo(*Norvel::Metadata::CultureInfo::TryCreate("de-CH"));
  EXPECT_NE(metadata->GetPrivacyPolicyUrl(), international);
  EXPECT_NE(metadata->GetTermsOfServiceUrl(), metadata->GetPrivacyPolicyUrl());
}

}  // namespace
}  // namespace privacy_test
