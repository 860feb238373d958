// The in-app store page of another of the publisher's games, as the iOS build shows it over the game. This
// build runs the Android branch, where the store page is not shown in the game: every operation does
// nothing, so a level that places the component plays the same on both.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"

#include <string>

namespace game {

class StoreNativeView : public engine::Component {
 public:
  std::string appStoreId;  // the App Store's numeric id of the game shown, set in the level

  static void Reflect(engine::TypeBuilder<StoreNativeView>& t);
  void Show();   // Android: nothing
  void Close();  // Android: nothing
};

}  // namespace game
