// Registration of cross promotion with the service core, the named-type registries and the engine.
#include "engine/core/Reflection.h"
#include "framework/core/ServiceTypeRegistry.h"
#include "framework/crosspromo/ClickTargets.h"
#include "framework/crosspromo/CrossPromoService.h"
#include "framework/crosspromo/vopa/VopaImpressionTarget.h"
#include "framework/crosspromo/vopa/VopaWaterfallSource.h"
#include "framework/privacy/IAdvertisementsService.h"
#include "framework/privacy/IApplicationMetadataService.h"
#include "framework/privacy/IConsentService.h"
#include "framework/privacy/PrivacyTypeRegistry.h"

#include "framework/assets/IAssetsService.h"

namespace Norvel::CrossPromo {

namespace {
// The constants are string views, which do not convert to std::string implicitly, while the
// registrations here are given owned strings.
std::string S(std::string_view v) { return std::string(v); }
}  // namespace

// Makes the types known by name, so the service can later create its source and targets without
// naming their classes.
void RegisterCrossPromoTypes() {
  using Privacy::FactoryRegistry;
  // The assets service is listed as required, the other three only as services to start after. The
  // autoCreate flag is read at this moment, so SetCreatedAutomatically has to be called before
  // this function to have an effect here.
  ServiceTypeRegistry::RegisterService<CrossPromoService>({
      .fullName = S(CrossPromoService::kFullName),
      .required = {.types = {S(Assets::IAssetsService::kInterfaceName)}},
      .initializeAfter = {.types = {S(Privacy::IConsentService::kFullName),
                                    S(Advertisements::IAdvertisementsService::kFullName),
                                    S(Metadata::IApplicationMetadataService::kFullName)}},
      .autoCreate = CrossPromoService::CreatedAutomatically(),
  });
  // The name given here is what waterfallsSource in the configuration must match for the service
  // to find the source.
  FactoryRegistry<IWaterfallsSource>::Register<Vopa::VopaWaterfallSource>(S(Vopa::VopaWaterfallSource::kFullName));
  FactoryRegistry<IImpressionTarget>::Register<DefaultImpressionTarget>(S(DefaultImpressionTarget::kFullName));
  FactoryRegistry<IImpressionTarget>::Register<Vopa::VopaImpressionTarget>(S(Vopa::VopaImpressionTarget::kFullName));
  // Registration order does not decide which click target goes first: the service sorts by
  // priority, so 80 runs before -1000.
  FactoryRegistry<IClickTarget>::Register<RedirectAndOpenStoreClickTarget>(
      S(RedirectAndOpenStoreClickTarget::kFullName));
  FactoryRegistry<IClickTarget>::Register<DefaultClickTarget>(S(DefaultClickTarget::kFullName));
  auto& types = engine::TypeRegistry::Get();
  types.RegisterComponent<BannerCommunication>(S(BannerCommunication::kTypeName));
  types.RegisterComponent<InterstitialCommunication>(S(InterstitialCommunication::kTypeName));
}

}  // namespace Norvel::CrossPromo
