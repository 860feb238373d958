// Asks the iOS system for its rating prompt. This build runs the Android branch, where the operation does
// nothing (the store's review flow is not asked for), so a level that places the component plays the same.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"

namespace game {

class IOSReviewController : public engine::Component {
 public:
  static void Reflect(engine::TypeBuilder<IOSReviewController>& t);
  void RequestReview();  // Android: nothing
};

}  // namespace game
