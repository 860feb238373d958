// The audio manager's pool, music and fading pause, the sound bank, and a car's sound controller: engine
// loops from speed, crash sounds by strength, and the mix rendered through the loopback device.
#include "GameTestScene.h"

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/physics/Collision.h"
#include "game/audio/AudioManager.h"
#include "game/audio/SoundBankSO.h"
#include "game/audio/SoundController.h"

#include <sndfile.h>
#include <cmath>

namespace game_test {
namespace {

using engine::AudioListener;
using engine::AudioSource;
using game::AudioManager;
using game::Sound;
using game::SoundController;

// Runs the sound code frame by frame and checks both the fields it sets and, in the last test, the
// sound it renders. SetUp registers the audio system with whatever output_ holds at that moment,
// so a derived fixture has to choose its output before SetUp runs. Manager and CarSounds build the
// object under test, and the tests then call it directly and advance time with rt(). Listener
// volume, listener pause and time scale are static state shared by the manager, the car's loops
// and the checks, so tests that change them put them back before going on to checks that need
// normal values.
class AudioTest : public GameTest {
 protected:
  void SetUp() override { engine::RegisterAudio(rt().runtime(), {.output = output_}); }

  // A failed load is reported by the expectation but does not stop the test, so the caller gets
  // the empty reference back and has to assert on it if it goes on to use it.
  engine::AssetRef<game::SoundBankSO> Bank() {
    std::string error;
    auto bank = engine::AssetDatabase::Load<game::SoundBankSO>("assets/audio/sound_bank", error);
    EXPECT_TRUE(bank) << error;
    return bank;
  }
  AudioManager& Manager(int sourceCount) {
    // The sources go on the object before the manager does, so they already exist when the manager
    // is added. Their count sets the pool size: the first serves music and the rest serve effects.
    auto& o = engine::GameObject::Create("Audio");
    for (int i = 0; i < sourceCount; ++i) o.AddComponent<AudioSource>();
    auto& m = o.AddComponent<AudioManager>();
    m.soundBankSO = Bank();
    return m;
  }
  // A car that keeps the speed it is given (no driving) with its sound controller.
  SoundController& CarSounds(BareCar& car) {
    // The caller's car is overwritten here, so the test can later change its speed through the
    // same variable. The sources for these clips appear only once a frame has run, so tests run
    // one before touching any of the Source fields.
    car = MakeBareCar({0, 0, 0}, 0, true);
    car.car->Drive = false;
    auto& sounds = car.object->AddComponent<SoundController>();
    sounds.soundBank = Bank();
    sounds.engineThrottle = engine::AudioClipRef(engine::AudioClip::Load("Audio/Engine/throttle"));
    sounds.engineNoThrottle = engine::AudioClipRef(engine::AudioClip::Load("Audio/Engine/idle"));
    sounds.crashHiSpeed = engine::AudioClipRef(engine::AudioClip::Load("Audio/Crash/big"));
    sounds.crashLowSpeed = engine::AudioClipRef(engine::AudioClip::Load("Audio/Crash/small"));
    sounds.scrapeNoise = engine::AudioClipRef(engine::AudioClip::Load("Audio/Crash/scrape"));
    return sounds;
  }

  // None is enough for tests that only read fields. The mix test needs real samples and replaces
  // it.
  engine::AudioSystemDef::Output output_ = engine::AudioSystemDef::Output::None;
};

TEST_F(AudioTest, SoundBankMapsEverySoundAndRefusesOthers) {
  auto bank = Bank();
  ASSERT_TRUE(bank);
  EXPECT_FALSE(bank->GetAudioClip(Sound::None));
  EXPECT_EQ(bank->GetAudioClip(Sound::crashGlass).path(), "Audio/Crash/glass");
  EXPECT_EQ(bank->GetAudioClip(Sound::UIButton).path(), "Audio/UI/click");
  // Values 1 to 8 must each have a clip. Zero is the one value without a clip that is accepted,
  // giving an empty reference, while the neighbours outside the range, -1 and 9, throw.
  for (int s = 1; s <= 8; ++s) EXPECT_TRUE(bank->GetAudioClip(Sound(s))) << s;
  EXPECT_THROW(bank->GetAudioClip(Sound(9)), std::out_of_range);
  EXPECT_THROW(bank->GetAudioClip(Sound(-1)), std::out_of_range);
}

TEST_F(AudioTest, PoolTakesSourcesInTurnAndNeverTheMusicSource) {
  struct Case {
    int sources;
    std::vector<int> used;
  };
  // With four sources, slot 0 is kept for music and five plays land on 1, 2, 3, 1, 2. With two
  // sources only slot 1 is left, so each play takes it over from the one before.
  for (const Case& c : {Case{4, {1, 2, 3, 1, 2}}, Case{2, {1, 1, 1}}}) {
    SCOPED_TRACE(c.sources);
    AudioManager& m = Manager(c.sources);
    const Sound order[] = {Sound::crashBig, Sound::crashGlass, Sound::UIButton, Sound::crashCactus,
                           Sound::crashSmall};
    for (std::size_t i = 0; i < c.used.size(); ++i) {
      m.Play(order[i]);
      AudioSource* s = m.sources[std::size_t(c.used[i])].Get();
      // Comparing the shared clip objects shows which sound reached the slot, so a wrong slot
      // fails even if it happens to be playing something.
      EXPECT_EQ(s->clip.shared(), m.soundBankSO->GetAudioClip(order[i]).shared()) << i;
      EXPECT_TRUE(s->isPlaying());
      EXPECT_TRUE(s->ignoreListenerPause);
      EXPECT_FLOAT_EQ(s->volume, 1);
    }
    EXPECT_FALSE(m.sources[0]->isPlaying());
    // The old manager is destroyed and a frame passes before the next case builds its own, which
    // keeps the two pools apart.
    engine::Destroy(m.gameObject());
    rt().Frames(1);
  }
}

TEST_F(AudioTest, PlayHonoursVolumesPauseFlagAndSilence) {
  AudioManager& m = Manager(3);
  // The setting reaches the listener at once, and it also becomes the volume of effects played
  // without a volume of their own.
  m.SoundVolume(0.6f);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.6f);
  m.Play(Sound::crashStoneBig, false);
  EXPECT_FLOAT_EQ(m.sources[1]->volume, 0.6f);
  EXPECT_FALSE(m.sources[1]->ignoreListenerPause);
  m.Play(Sound::crashStoneSmall, 0.25f, true);  // a volume of its own, not scaled
  EXPECT_FLOAT_EQ(m.sources[2]->volume, 0.25f);
  // Values above 1 are clamped, so 1.7 is stored as 1.
  m.SoundVolume(1.7f);
  EXPECT_FLOAT_EQ(m.soundVolume, 1);

  m.SoundVolume(0);
  // Slot 1 is still sounding from the first Play and is next in turn, so it is stopped by hand;
  // otherwise the check below could not tell a new start from the old one.
  m.sources[1]->Stop();
  m.Play(Sound::crashBig);
  EXPECT_FALSE(m.sources[1]->isPlaying()) << "nothing plays at volume 0";
  EXPECT_EQ(m.last, 1);
}

TEST_F(AudioTest, MusicLoopsOnTheFirstSource) {
  AudioManager& m = Manager(2);
  // Set before any music plays, so this checks that the volume is remembered and applied when
  // PlayMusic starts the source. The later change to 0.8 has to reach the source while it plays.
  m.MusicVolume(0.3f);
  m.PlayMusic(AudioManager::kGameMusic);
  AudioSource& music = *m.sources[0];
  ASSERT_TRUE(music.clip);
  EXPECT_TRUE(music.loop);
  EXPECT_FLOAT_EQ(music.volume, 0.3f);
  // One second past the end of the clip, a source that did not loop would have stopped.
  rt().RunSeconds(music.clip->length() + 1);
  EXPECT_TRUE(music.isPlaying());
  m.MusicVolume(0.8f);
  EXPECT_FLOAT_EQ(music.volume, 0.8f);
  m.StopMusic();
  EXPECT_FALSE(music.isPlaying());

  m.PlayMusic("Audio/Music/none");
  EXPECT_FALSE(music.isPlaying()) << "a path that is no clip plays nothing";
}

TEST_F(AudioTest, PauseFadesOnRealTimeWhileTheGameIsStopped) {
  AudioManager& m = Manager(2);
  m.SoundVolume(0.5f);
  // With game time at a standstill, a fade counted on scaled time would never move, so any
  // progress below comes from real time.
  engine::Time::SetTimeScale(0);
  const double start = engine::Time::realtimeSinceStartup();
  m.Pause(true);
  m.Pause(true);  // a second request starts no second fade
  EXPECT_TRUE(m.isPausing);
  float previous = AudioListener::volume();
  double silentAt = -1;
  // The two-second limit keeps a fade that never finishes from hanging the test.
  while (!m.pause && engine::Time::realtimeSinceStartup() - start < 2) {
    rt().Frames(1);
    // The last step of the fade sets pause and puts the listener volume back to 0.5 together.
    // Leaving here keeps that jump from 0 to 0.5 out of the check that the volume never rises.
    if (m.pause) break;
    EXPECT_LE(AudioListener::volume(), previous);
    previous = AudioListener::volume();
    if (silentAt < 0 && AudioListener::volume() == 0) silentAt = engine::Time::realtimeSinceStartup() - start;
  }
  // silentAt stays at -1 unless some frame saw volume 0 before pause was set, so this also proves
  // that the fade reached silence first. From 0.5 it takes half a second, give or take one and a
  // half frames.
  EXPECT_NEAR(silentAt, 0.5, 1.5 / 60);
  EXPECT_TRUE(m.pause);
  EXPECT_TRUE(m.isPaused);
  EXPECT_FALSE(m.isPausing);
  EXPECT_TRUE(AudioListener::pause());
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.5f) << "sounds that ignore the pause keep the normal volume";

  m.Pause(false);
  EXPECT_FALSE(AudioListener::pause());
  EXPECT_FALSE(m.pause || m.isPaused);
  engine::Time::SetTimeScale(1);
}

TEST_F(AudioTest, UnpausingDuringTheFadeStopsIt) {
  AudioManager& m = Manager(2);
  m.SoundVolume(0.5f);
  m.Pause(true);
  rt().Frames(10);
  EXPECT_LT(AudioListener::volume(), 0.5f);
  m.Pause(false);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.5f);
  // The volume is back at 0.5 as soon as the pause is withdrawn. The extra frames give a fade that
  // was still running time to pull it down again or to set pause.
  rt().Frames(60);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.5f);
  EXPECT_FALSE(AudioListener::pause());
  EXPECT_FALSE(m.isPausing || m.pause);

  // At volume 0 there is nothing to fade, so pause is set inside the call and the checks need no
  // frame in between.
  m.SoundVolume(0);
  m.Pause(true);
  EXPECT_TRUE(m.pause) << "with no volume the pause is immediate";
  EXPECT_TRUE(AudioListener::pause());
  EXPECT_FALSE(m.isPausing);
}

TEST_F(AudioTest, EngineLoopsFollowSpeedAndTimeScale) {
  BareCar car;
  SoundController& sounds = CarSounds(car);
  rt().Frames(1);
  ASSERT_TRUE(sounds.engineThrottleSource && sounds.engineNoThrottleSource);
  EXPECT_EQ(sounds.engineThrottleSource->gameObject().name(), "audio");
  EXPECT_EQ(&sounds.engineThrottleSource->transform().parent()->gameObject(), car.object);
  EXPECT_TRUE(sounds.engineThrottleSource->loop);
  EXPECT_FLOAT_EQ(sounds.engineThrottleSource->minDistance, 10);
  EXPECT_FLOAT_EQ(sounds.engineThrottleSource->dopplerLevel, 0);
  EXPECT_FALSE(sounds.crashHiSpeedSource->isPlaying());

  struct Case {
    float speedShare, timeScale, noThrottleVolume, throttleVolume, pitch;
  };
  // The expected values follow from share times time scale: idle volume is 0.35 times it, throttle
  // volume 0.42 times it, and pitch 0.5 plus it. Full speed at scale 0.2 gives 0.07, 0.084 and
  // 0.7; half speed at scale 1 gives 0.175, 0.21 and 1.0.
  for (const Case& c : {Case{1, 1, 0.35f, 0.42f, 1.5f}, Case{1, 0.2f, 0.07f, 0.084f, 0.7f},
                        Case{0.5f, 1, 0.175f, 0.21f, 1.0f}, Case{0, 1, 0, 0, 0.5f}}) {
    SCOPED_TRACE(testing::Message() << c.speedShare << " at " << c.timeScale);
    car.car->speed = car.car->maxForwardSpeed * c.speedShare;
    engine::Time::SetTimeScale(c.timeScale);
    rt().Frames(1);
    EXPECT_NEAR(sounds.engineNoThrottleSource->volume, c.noThrottleVolume, 1e-5f);
    EXPECT_NEAR(sounds.engineNoThrottleSource->pitch, c.pitch, 1e-5f);
    EXPECT_NEAR(sounds.engineThrottleSource->volume, c.throttleVolume, 1e-5f);
    EXPECT_NEAR(sounds.engineThrottleSource->pitch, c.pitch, 1e-5f);
  }
  engine::Time::SetTimeScale(1);

  AudioListener::SetPause(true);  // a paused listener leaves the loops as they were
  // The last case left the pitch at 0.5, and full speed would raise it to 1.5, so a pitch still at
  // 0.5 shows that the update was skipped.
  car.car->speed = car.car->maxForwardSpeed;
  rt().Frames(1);
  EXPECT_NEAR(sounds.engineThrottleSource->pitch, 0.5f, 1e-5f);
  AudioListener::SetPause(false);

  sounds.Finish();
  EXPECT_FALSE(sounds.engineThrottleSource->isPlaying());
  // The car is still at full speed and the listener is running again, so only the finished state
  // can hold the pitch at 0.5.
  rt().Frames(1);
  EXPECT_NEAR(sounds.engineThrottleSource->pitch, 0.5f, 1e-5f) << "finished: no more updates";
}

engine::Collision Hit(engine::Vector3 relativeVelocity, engine::Vector3 normal) {
  engine::Collision c;
  c.relativeVelocity = relativeVelocity;
  c.contactCount = 1;
  c.contacts[0].normal = normal;
  return c;
}

TEST_F(AudioTest, CrashSoundsByStrength) {
  BareCar car;
  SoundController& sounds = CarSounds(car);
  rt().Frames(1);
  AudioSource& high = *sounds.crashHiSpeedSource;
  AudioSource& low = *sounds.crashLowSpeedSource;
  AudioSource& scrape = *sounds.scrapeNoiseSource;

  struct Case {
    engine::Vector3 velocity, normal;
    float factor;
    AudioSource* plays;
    float volume;
  };
  // The factor is speed over 10 times an angle part, capped at 1. The big crash plays at 0.75
  // times the factor and the small one at 0.7 times it, so head-on at 5 gives 0.7 x 0.5 = 0.35 and
  // the sideways hit 0.7 x 0.3 = 0.21.
  const Case cases[] = {
      {{0, 0, -10}, {0, 0, 1}, 1, &high, 0.75f},   // head-on at 10
      {{0, 0, -5}, {0, 0, 1}, 0.5f, &low, 0.35f},  // head-on at 5
      {{10, 0, 0}, {0, 0, 1}, 0.3f, &low, 0.21f},  // sideways: only the 0.3 floor of the angle part
      {{0, 0, -30}, {0, 0, 1}, 1, &high, 0.75f},   // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.velocity.x << "," << c.velocity.z);
    sounds.OnCollision(Hit(c.velocity, c.normal), 0);
    EXPECT_NEAR(sounds.volumeFactor, c.factor, 1e-5f);
    EXPECT_TRUE(c.plays->isPlaying());
    EXPECT_NEAR(c.plays->volume, c.volume, 1e-5f);
    // Both are stopped because a source still playing changes which sound the next hit picks.
    high.Stop();
    low.Stop();
  }

  // A hard hit while the big crash still sounds falls to the small one, then to the scrape.
  sounds.OnCollision(Hit({0, 0, -10}, {0, 0, 1}), 0);
  sounds.OnCollision(Hit({0, 0, -10}, {0, 0, 1}), 0);
  EXPECT_TRUE(low.isPlaying());
  EXPECT_NEAR(low.volume, 0.7f, 1e-5f);
  // The velocity has length 10 and its part along the normal is 8, which is where the 0.8 below
  // comes from. Both crash sources are busy by now, so the hit reaches the scrape.
  sounds.OnCollision(Hit({6, 0, -8}, {0, 0, 1}), 0);
  EXPECT_TRUE(scrape.isPlaying());
  EXPECT_FALSE(scrape.loop);
  // |v| 10, a = 1 - 0.8: clamp01(10 * 0.2) x the frame's time step
  EXPECT_NEAR(scrape.volume, engine::Time::deltaTime(), 1e-5f);

  // The big crash is freed first, so the paused listener is the only thing left that can keep it
  // silent.
  high.Stop();
  AudioListener::SetPause(true);
  sounds.OnCollision(Hit({0, 0, -10}, {0, 0, 1}), 0);
  EXPECT_FALSE(high.isPlaying()) << "no crash sounds while the listener is paused";
  AudioListener::SetPause(false);
}

// The fundamental of a window by autocorrelation, searched between 40 and 400 Hz.
double Fundamental(const std::vector<float>& mix, int rate, double from, double seconds) {
  const auto begin = std::size_t(from * rate);
  // The inner loop reads up to rate / 40 samples past the window, so the mix has to go on at least
  // that long after it.
  const auto n = std::size_t(seconds * rate);
  double bestScore = -1;
  int bestLag = 0;
  // A lag is a period in samples, so the highest frequency comes first. At a rate of 44100 the
  // search runs from 110 to 1102.
  for (int lag = rate / 400; lag <= rate / 40; ++lag) {
    double sum = 0, energy = 0;
    for (std::size_t i = begin; i < begin + n; ++i) {
      sum += double(mix[i]) * mix[i + std::size_t(lag)];
      energy += double(mix[i]) * mix[i];
    }
    // Dividing by the window's energy makes the score independent of loudness: an exact repeat
    // scores about 1. In a silent window each score is 0, so the first lag wins and the result is
    // near 400 Hz, far from both pitches expected below.
    const double score = energy > 0 ? sum / energy : 0;
    if (score > bestScore * 1.02) {  // the first of near-equal peaks: the period, not a multiple of it
      bestScore = score;
      bestLag = lag;
    }
  }
  return bestLag > 0 ? double(rate) / bestLag : 0;
}

class AudioMixTest : public AudioTest {
 protected:
  // Google Test calls SetUp after the constructor, so the loopback output is in place when the
  // audio system is registered.
  AudioMixTest() { output_ = engine::AudioSystemDef::Output::Loopback; }
};

TEST_F(AudioMixTest, EngineLoopPitchRisesWithSpeedInTheRenderedMix) {
  auto* system = rt()->GetSystem<engine::AudioSystem>();
  ASSERT_TRUE(system && system->hasDevice()) << "OpenAL Soft's loopback device is missing";
  BareCar car;
  SoundController& sounds = CarSounds(car);
  sounds.engineNoThrottle = {};  // the throttle loop alone, so its pitch can be read from the mix
  rt().Frames(1);
  // Drops what the setup frame rendered, so that second 0 of the file is the start of the slow
  // part.
  system->ClearRendered();
  // Two seconds at a quarter of full speed, then two at full speed.
  car.car->speed = car.car->maxForwardSpeed * 0.25f;
  rt().RunSeconds(2);
  car.car->speed = car.car->maxForwardSpeed;
  rt().RunSeconds(2);

  const auto wav = rt().temp().path() / "engine_mix.wav";
  std::string error;
  ASSERT_TRUE(system->WriteRenderedWav(wav, error)) << error;
  // libsndfile expects the format field to be zero when a file is opened for reading.
  SF_INFO info{};
  SNDFILE* sf = sf_open(wav.string().c_str(), SFM_READ, &info);
  ASSERT_TRUE(sf);
  // sf_readf_float counts in frames, so one float per frame fits a file with one channel.
  std::vector<float> mix(std::size_t(info.frames));
  sf_readf_float(sf, mix.data(), info.frames);
  sf_close(sf);
  // This has to hold before the mix is indexed: the windows at 1.0 and 3.0 seconds then lie inside
  // the slow and the fast half, away from the change of speed at 2.
  ASSERT_NEAR(double(info.frames) / info.samplerate, 4.0, 0.05);

  // The loop's fundamental is 125 Hz at pitch 1: pitch 0.75 at a quarter, 1.5 at full speed.
  const double slow = Fundamental(mix, info.samplerate, 1.0, 0.2);
  const double fast = Fundamental(mix, info.samplerate, 3.0, 0.2);
  EXPECT_NEAR(slow, 125 * 0.75, 125 * 0.75 * 0.04);
  EXPECT_NEAR(fast, 125 * 1.5, 125 * 1.5 * 0.04);
}

}  // namespace
}  // namespace game_test
