// Registers the game's sound types (AudioManager, SoundController, SoundBankSO) and the engine's.
#pragma once

namespace game {
void RegisterAudioTypes();
}
