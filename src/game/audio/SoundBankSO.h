// The game's named sounds mapped to clips: a data asset shared by the audio manager and the cars.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/core/Assets.h"
#include "engine/core/Reflection.h"
#include "game/flow/GameTypes.h"

namespace game {

class SoundBankSO : public engine::DataAsset {
 public:
  engine::AudioClipRef crashBig;
  engine::AudioClipRef crashMedium;
  engine::AudioClipRef crashSmall;
  engine::AudioClipRef crashCactus;
  engine::AudioClipRef crashStoneBig;
  engine::AudioClipRef crashStoneSmall;
  engine::AudioClipRef crashGlass;
  engine::AudioClipRef UIButton;

  static void Reflect(engine::TypeBuilder<SoundBankSO>& t);

  // The clip of a sound: empty for None (and for a sound the bank has no clip for); a value outside the
  // enumeration throws std::out_of_range naming the argument "sound".
  const engine::AudioClipRef& GetAudioClip(Sound sound) const;
};

}  // namespace game
