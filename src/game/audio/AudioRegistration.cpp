/*
 * Registers the engine's audio types, then the game's sound bank asset and sound components, each
 * under its type name.
 */
#include "game/audio/AudioRegistration.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Reflection.h"
#include "game/audio/AudioManager.h"
#include "game/audio/SoundBankSO.h"
#include "game/audio/SoundController.h"

namespace game {

void RegisterAudioTypes() {
  // The engine:: qualifier matters: without it this function would call itself endlessly.
  engine::RegisterAudioTypes();
  auto& registry = engine::TypeRegistry::Get();
  registry.RegisterAsset<SoundBankSO>("SoundBankSO");
  registry.RegisterComponent<AudioManager>("AudioManager");
  registry.RegisterComponent<SoundController>("SoundController");
  registry.RegisterComponent<MusicOnStart>("MusicOnStart");
}

}  // namespace game
