// The game's fields on the app's headless progress line.
#include "app/StatusProviders.h"
#include "game/flow/GameRegistration.h"

namespace game {

void RegisterGameStatus() {
  for (auto& [name, provider] : GameStatusFields()) app::StatusProviders::Add(name, std::move(provider));
}

}  // namespace game
