/*
 * Registers the component's type and gives the rating request an empty body.
 */
#include "game/flow/IOSReviewController.h"

namespace game {

void IOSReviewController::Reflect(engine::TypeBuilder<IOSReviewController>& t) {
  t.Base<engine::Component>();
}

void IOSReviewController::RequestReview() {}

}  // namespace game
