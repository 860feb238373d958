// The desktop stand-ins' own rules: locale names and the --consent option.
#include "platform/standins/privacy/LocaleStandIn.h"
#include "platform/standins/privacy/PrivacyPopupStandIn.h"

#include <gtest/gtest.h>

namespace {

using platform::standins::LocaleStandIn;
using platform::standins::PosixLocaleParts;
using platform::standins::PrivacyPopupOptions;
using platform::standins::PrivacyPopupStandIn;

// The encoding after the dot and the modifier after the at sign are cut, then the rest is split at
// the underscore. A bad country is dropped alone, so de_Austria keeps de, but a bad language takes
// the country with it, so 1_AT gives two empty parts.
TEST(LocaleStandIn, ReportsLanguageAndCountryAsJavaDoes) {
  const std::pair<const char*, PosixLocaleParts> cases[] = {
      {"de_AT.UTF-8", {"de", "AT"}},
      {"de_AT.UTF-8@euro", {"de", "AT"}},
      {"sr_RS@latin", {"sr", "RS"}},
      {"EN_us", {"en", "US"}},
      {"es_419", {"es", "419"}},
      {"fr", {"fr", ""}},
      {"C", {"", ""}},
      {"C.UTF-8", {"", ""}},
      {"POSIX", {"", ""}},
      {"", {"", ""}},
      {"de_Austria", {"de", ""}},
      {"1_AT", {"", ""}},
  };
  for (const auto& [name, parts] : cases) EXPECT_EQ(LocaleStandIn::Parse(name), parts) << name;
}

TEST(PrivacyPopupStandIn, ParsesTheConsentOption) {
  struct Case {
    const char* text;
    bool ok;
    bool wait;
    double seconds;
  };
  // Zero is allowed but negative and infinite delays are not, and the whole text after the equals
  // sign must be a number, so 3s fails. The wait and seconds values of refused cases are
  // placeholders that are not compared.
  const Case cases[] = {
      {"wait", true, true, PrivacyPopupOptions::kDefaultAcceptAfterSeconds},
      {"accept-after=0", true, false, 0},
      {"accept-after=2.5", true, false, 2.5},
      {"accept-after=-1", false, false, 0},
      {"accept-after=", false, false, 0},
      {"accept-after=3s", false, false, 0},
      {"accept-after=inf", false, false, 0},
      {"later", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PrivacyPopupOptions options;
    std::string error;
    ASSERT_EQ(PrivacyPopupStandIn::ParseConsentOption(c.text, options, error), c.ok);
    if (!c.ok) {
      // A refusal must tell the user the accepted form.
      EXPECT_NE(error.find("accept-after=SECONDS"), std::string::npos);
      continue;
    }
    EXPECT_EQ(options.wait, c.wait);
    EXPECT_DOUBLE_EQ(options.acceptAfterSeconds, c.seconds);
  }
}

}  // namespace
