/*
 * Wraps the given states into the view result without showing anything or awaiting input.
 */
#include "framework/privacy/AdvertisingIdentifierConsentView.h"

namespace Norvel::Privacy {

engine::Task<ConsentViewResult> AdvertisingIdentifierConsentView::Show(
    std::vector<ConsentState> consentsStates) {
  co_return ConsentViewResult::FromStates(std::move(consentsStates));
}

}  // namespace Norvel::Privacy
