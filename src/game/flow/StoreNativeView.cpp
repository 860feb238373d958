/*
 * Registers appStoreId so a level can set it; Show and Close have empty bodies.
 */
#include "game/flow/StoreNativeView.h"

namespace game {

void StoreNativeView::Reflect(engine::TypeBuilder<StoreNativeView>& t) {
  t.Base<engine::Component>();
  t.Field("appStoreId", &StoreNativeView::appStoreId);
}

void StoreNativeView::Show() {}

void StoreNativeView::Close() {}

}  // namespace game
