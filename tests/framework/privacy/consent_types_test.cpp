// Texts of the consent enumerations and the persistent keys.
#include "framework/privacy/ConsentService.h"
#include "framework/privacy/ConsentStatusDataUtility.h"
#include "framework/privacy/ConsentType.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace Norvel::Privacy;

TEST(ConsentTypeText, FlagsTextsRoundTrip) {
  struct Case {
    int value;
    const char* text;
  };
  // The types are the bits 1, 2, 4, 8 and 16. So 20 is 4 + 16, and 30 is all but the 1. The full
  // mask 31 gets the short name All instead of a list of five.
  const Case cases[] = {
      {0, "None"},
      {1, "PrivacyPolicy"},
      {3, "PrivacyPolicy, Analytics"},
      {20, "Profiling, Over16YearsOld"},
      {30, "Analytics, Profiling, AdvertisingIdentifier, Over16YearsOld"},
      {31, "All"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToString(static_cast<ConsentType>(c.value)), c.text);
    EXPECT_EQ(ParseConsentType(c.text), static_cast<ConsentType>(c.value));
    EXPECT_EQ(ParseConsentType(std::to_string(c.value)), static_cast<ConsentType>(c.value));
  }
  // The known bit 1 is not named next to the unknown 32: the whole value is printed as a number.
  EXPECT_EQ(ToString(static_cast<ConsentType>(33)), "33");  // a bit outside every member
  // Parsing is strict: numbers must lie within 0 to 31, names are case-sensitive, and a trailing
  // comma fails the whole text.
  for (const char* bad : {"", "Privacy", "32", "-1", "PrivacyPolicy, ", "analytics"})
    EXPECT_FALSE(ParseConsentType(bad).has_value()) << bad;
}

TEST(ConsentTypeText, PersistentKeysNameTheSingleType) {
  // These keys are what saved answers are found by. Renaming one makes the statuses already stored
  // under it read as Unknown.
  const std::pair<ConsentType, const char*> keys[] = {
      {ConsentType::PrivacyPolicy, "consent_status_PrivacyPolicy"},
      {ConsentType::Analytics, "consent_status_Analytics"},
      {ConsentType::Profiling, "consent_status_Profiling"},
      {ConsentType::AdvertisingIdentifier, "consent_status_AdvertisingIdentifier"},
      {ConsentType::Over16YearsOld, "consent_status_Over16YearsOld"},
  };
  for (auto [type, key] : keys) EXPECT_EQ(ConsentStatusDataUtility::GetConsentStatusPrefKey(type), key);
  // A stored number that is no status becomes Unknown instead of being cast as it is.
  EXPECT_EQ(ConsentStatusDataUtility::FromStoredValue(7), ConsentStatus::Unknown);
}

TEST(ConsentPriority, PutsThePrivacyPolicyFirstAndTheIdentifierLast) {
  // A mask takes the smallest index among its types, so Analytics lifts the pair in the first row
  // to 1. The order is not that of the bits: Over16YearsOld (16) comes before
  // AdvertisingIdentifier (8). None gets INT_MAX and sorts behind everything.
  const std::pair<ConsentType, int> cases[] = {
      {ConsentType::AdvertisingIdentifier | ConsentType::Analytics, 1},
      {ConsentType::AdvertisingIdentifier, 4},
      {ConsentType::Over16YearsOld | ConsentType::AdvertisingIdentifier, 3},
      {ConsentType::All, 0},
      {ConsentType::None, INT_MAX},
  };
  for (auto [mask, index] : cases) EXPECT_EQ(ConsentService::GetPriorityIndex(mask), index) << ToString(mask);
}

}  // namespace
