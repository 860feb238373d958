/*
 * Exposes the bank's clips by name and picks one by its Sound value. A new sound needs a field, a
 * line in Reflect and a case in GetAudioClip.
 */
#include "game/audio/SoundBankSO.h"

#include <stdexcept>
#include <string>

namespace game {

void SoundBankSO::Reflect(engine::TypeBuilder<SoundBankSO>& t) {
  t.Field("crashBig", &SoundBankSO::crashBig);
  t.Field("crashMedium", &SoundBankSO::crashMedium);
  t.Field("crashSmall", &SoundBankSO::crashSmall);
  t.Field("crashCactus", &SoundBankSO::crashCactus);
  t.Field("crashStoneBig", &SoundBankSO::crashStoneBig);
  t.Field("crashStoneSmall", &SoundBankSO::crashStoneSmall);
  t.Field("crashGlass", &SoundBankSO::crashGlass);
  t.Field("UIButton", &SoundBankSO::UIButton);
}

const engine::AudioClipRef& SoundBankSO::GetAudioClip(Sound sound) const {
  // Static so that the returned reference stays valid after the call.
  static const engine::AudioClipRef kNone;
  switch (sound) {
    case Sound::None:
      return kNone;
    case Sound::crashBig:
      return crashBig;
    case Sound::crashMedium:
      return crashMedium;
    case Sound::crashSmall:
      return crashSmall;
    case Sound::crashCactus:
      return crashCactus;
    case Sound::crashStoneBig:
      return crashStoneBig;
    case Sound::crashStoneSmall:
      return crashStoneSmall;
    case Sound::crashGlass:
      return crashGlass;
    case Sound::UIButton:
      return UIButton;
  }
  // Only a number cast to Sound gets here, since the named values return above: 9 gives "sound: 9
  // is not a Sound" and the valid range.
  throw std::out_of_range("sound: " + std::to_string(static_cast<int>(sound)) +
                          " is not a Sound (0 None .. 8 UIButton)");
}

}  // namespace game
