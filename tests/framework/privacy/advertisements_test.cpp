// The advertisements service and its Android provider against the desktop advertising-info stand-in.
#include "PrivacyTestFixture.h"

#include "framework/privacy/AdvertisementsService.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/standins/privacy/RandomUuid.h"

#include <regex>

namespace privacy_test {
namespace {

using Norvel::Advertisements::AdvertisementsService;
using Norvel::Advertisements::AdvertisingIdentifierStatusPtr;
using Norvel::Advertisements::IAdvertisementsService;
using platform::standins::NativeAdvertisementsStandIn;

class AdvertisementsTest : public PrivacyFixture {
 protected:
  IAdvertisementsService& Ads() {
    // The service is looked up again on each call, so a test may call this only after StartCore
    // has created the services.
    auto* ads = Norvel::Core::GetService<IAdvertisementsService>();
    EXPECT_NE(ads, nullptr);
    return *ads;
  }
};

TEST_F(AdvertisementsTest, CallersDuringOneRequestShareOneNativeRequestAndItsAnswer) {
  StartCore();
  auto stand_in = NativeAdvertisementsStandIn::Instance();
  // Read after StartCore, so that requests sent during startup do not count. The checks below work
  // with differences: before + 1 for the shared request, before + 2 after the later one.
  const int before = stand_in->RequestCount();

  auto first = Ads().GetAdvertisingIdentifierStatusAsync();
  auto second = Ads().GetAdvertisingIdentifierStatusAsync();
  // Both are started before a frame is pumped, so the second finds the first one's request still
  // open and joins it.
  first.Start();
  second.Start();
  EXPECT_EQ(stand_in->RequestCount(), before + 1);
  ASSERT_TRUE(PumpUntil([&] { return first.IsDone() && second.IsDone(); }));
  AdvertisingIdentifierStatusPtr a = first.Result();
  AdvertisingIdentifierStatusPtr b = second.Result();
  ASSERT_NE(a, nullptr);
  // The same pointer, not merely equal contents: one answer object is handed to both callers.
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a->IsSupported());
  EXPECT_TRUE(a->ErrorMessage().empty());
  EXPECT_EQ(a->AdvertisingIdentifier(), NativeAdvertisementsStandIn::DeviceAdvertisingIdentifier());
  // The form of a random UUID in lower case: the third group starts with the version digit 4 and
  // the fourth with 8, 9, a or b. regex_match has to cover the whole text, so extra characters
  // fail too.
  EXPECT_TRUE(
      std::regex_match(a->AdvertisingIdentifier(),
                       std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));

  // Answers are not kept: the next call asks the device again, and gets the same identifier.
  AdvertisingIdentifierStatusPtr c = Await(Ads().GetAdvertisingIdentifierStatusAsync());
  EXPECT_EQ(stand_in->RequestCount(), before + 2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->AdvertisingIdentifier(), a->AdvertisingIdentifier());
  EXPECT_EQ(CountLines(a->AdvertisingIdentifier()), 0);  // never logged in full
}

TEST_F(AdvertisementsTest, WithoutAProviderForThePlatformEveryRequestGivesNothing) {
  // The platform has to be chosen before StartCore, because the provider is looked up during
  // startup; the message about the missing one is expected right after it.
  Norvel::Privacy::PrivacyPlatform::SetCurrent("iOS");
  StartCore();
  EXPECT_TRUE(Logged("Unable to create AdvertisingIdentifierStatusProvider. Implementation not found."));
  // The request completes with a null pointer instead of failing, so callers must test the pointer
  // before using it.
  EXPECT_EQ(Await(Ads().GetAdvertisingIdentifierStatusAsync()), nullptr);
  EXPECT_TRUE(
      Logged("Cannot perform GetAdvertisingIdentifierStatusAsync. Advertising identifier status provider "
             "does not exist."));
}

TEST_F(AdvertisementsTest, AnUnreachableNativeClassFailsTheRequestAndTheNextOneAsksAgain) {
  StartCore();
  // Taken away after startup, so the service and its provider exist and just the request meets the
  // missing class.
  ASSERT_TRUE(platform::android::JavaClassRegistry::Unregister(NativeAdvertisementsStandIn::kClassName));
  auto failed = Ads().GetAdvertisingIdentifierStatusAsync();
  failed.Start();
  ASSERT_TRUE(PumpUntil([&] { return failed.IsDone(); }));
  EXPECT_TRUE(failed.IsFailed());
  // The failure is kept in the task and thrown when the result is read; IsFailed lets a caller ask
  // without an exception.
  EXPECT_THROW(failed.Result(), std::runtime_error);

  NativeAdvertisementsStandIn::Register();
  AdvertisingIdentifierStatusPtr status = Await(Ads().GetAdvertisingIdentifierStatusAsync());
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->IsSupported());
}

TEST(AdvertisingIdentifierText, IsMaskedInItsTextForm) {
  const std::string id = "3f2a9c1e-0b7d-4e21-9a5c-6d8e0f1a2b3c";
  Norvel::Advertisements::AdvertisingIdentifierStatus status(id, "", true);
  // The first four characters and the hyphens stay, the rest become stars: 3f2a9c1e turns into
  // 3f2a****.
  EXPECT_EQ(status.ToString(), "supported, identifier 3f2a****-****-****-****-************, no error");
  // Six characters give six stars: a text this short shows nothing of itself.
  EXPECT_EQ(platform::standins::MaskIdentifier("abc123"), "******");
  EXPECT_NE(platform::standins::NewRandomUuid(), platform::standins::NewRandomUuid());
}

}  // namespace
}  // namespace privacy_test
